// Drives an extender DLL as the interpreter would, without the interpreter: loads it, negotiates, initialises it
// and calls its functions with argument records, catching whatever it hands back. The services it is given record
// their calls.
#pragma once

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tav/extender_interface.h"

namespace tav::test {

// An argument as the interpreter passes it: a narrow text with flag 2, or an integer.
struct ExtenderArgument {
    ExtenderArgument(const char* text) : text(text) {}
    ExtenderArgument(std::string text) : text(std::move(text)) {}
    ExtenderArgument(int32_t integer) : isInteger(true), integer(integer) {}

    std::string text;
    bool isInteger = false;
    int32_t integer = 0;
};

struct ExtenderResult {
    int32_t answer = 0;     // what the entry returned
    bool answered = false;  // the result callback was called
    int32_t code = 0;       // the code it was called with
    uint32_t flags = 0;
    int32_t integer = 0;
    double real = 0;
    VARIANT variant{};
    std::string text;
};

class ExtenderDriver {
public:
    explicit ExtenderDriver(const char* file, uint32_t serviceVersion = kServiceVersion) {
        module_ = LoadLibraryA(file);
        if (!module_) throw std::runtime_error(std::string("cannot load ") + file);
        query_ = Bind<ExtenderQuery>("_TAVExtenderQuery@12");
        entry_ = Bind<ExtenderEntry>("_TAVExtender2@40");
        services_.version = serviceVersion;
        services_.size = sizeof services_;
        services_.state = reinterpret_cast<HGLOBAL>(0x5A5A);
        services_.variable = [](HGLOBAL state, const char* name, ExtenderValue*, uint32_t size, int32_t op) {
            return Log("variable", state, name, size, op);
        };
        services_.arrayElement = [](HGLOBAL state, const ExtenderValue*, int32_t s1, int32_t, int32_t, int32_t,
                                    int32_t s5, ExtenderValue*, uint32_t size, int32_t op) {
            return Log("element", state, std::to_string(s1) + "," + std::to_string(s5), size, op);
        };
        services_.array = [](HGLOBAL state, ExtenderValue*, uint32_t size, void*, uint32_t otherSize, int32_t op) {
            return Log("array", state, std::to_string(otherSize), size, op);
        };
        services_.binaryBuffer = [](HGLOBAL state, int32_t handle, int32_t bytes, int32_t op) {
            return Log("binary", state, std::to_string(handle) + "," + std::to_string(bytes), 0, op);
        };
    }
    ExtenderDriver(const ExtenderDriver&) = delete;
    ~ExtenderDriver() {
        if (module_) FreeLibrary(module_);
    }

    // Query 1: the description is cut to the buffer; answers the version.
    int32_t Version(std::string* description = nullptr, int32_t size = 256) {
        std::vector<char> buffer(std::max(size, 1), '\x7F');
        const int32_t version = query_(kQueryVersion, size > 0 ? buffer.data() : nullptr, size);
        if (description) *description = std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return version;
    }
    int32_t Query(int32_t type, void* a, int32_t b) { return query_(type, a, b); }

    // Selector -1; then every row is described, as AddExtender does.
    int32_t Initialize(std::string* errorText = nullptr) {
        char text[256] = "unchanged";
        const int32_t count = Raw(kSelectInitialize, text, sizeof text).answer;
        if (errorText) *errorText = text;
        if (count > 0) {
            rows.clear();
            for (int32_t index = 0;; ++index) {
                KeywordRow row{};
                if (Raw(kSelectDescribe, &row, index).answer != 1) break;
                rows.push_back(row);
            }
        }
        return count;
    }

    ExtenderResult Call(const std::string& name, const std::vector<ExtenderArgument>& arguments) {
        for (const KeywordRow& row : rows) {
            if (name == row.name) return Call(static_cast<int32_t>(row.code), arguments);
        }
        throw std::runtime_error("no function " + name);
    }

    ExtenderResult Call(int32_t selector, const std::vector<ExtenderArgument>& arguments) {
        std::vector<ExtenderValue> records(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i].isInteger) {
                records[i].flags = VF_INT;
                records[i].integer = arguments[i].integer;
            } else {
                records[i].flags = VF_STRING;
                records[i].text = arguments[i].text.c_str();
            }
        }
        return Raw(selector, records.data(), static_cast<int32_t>(records.size()));
    }

    ExtenderResult Raw(int32_t selector, void* a8, int32_t a9) {
        current_ = this;
        result_ = {};
        ExtenderValue work{};
        uint32_t slotWord = 0;
        result_.answer = entry_(nullptr, GetModuleHandleA(nullptr), kInterfaceMagic, selector, Answer, &services_,
                                &slotWord, static_cast<ExtenderValue*>(a8), a9, &work);
        return result_;
    }

    std::vector<KeywordRow> rows;
    static inline std::vector<std::string> serviceLog;

private:
    template <class Function>
    Function* Bind(const char* name) {
        auto* function = reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        if (!function) throw std::runtime_error(std::string("no export ") + name);
        return function;
    }

    static int32_t Log(const char* service, HGLOBAL state, const std::string& detail, uint32_t size, int32_t op) {
        serviceLog.push_back(std::string(service) + " " + std::to_string(reinterpret_cast<uintptr_t>(state)) + " " +
                             detail + " " + std::to_string(size) + " " + std::to_string(op));
        return op;
    }

    static int32_t __stdcall Answer(int32_t code, uint32_t, ExtenderServices*, const ExtenderValue* value) {
        ExtenderResult& result = current_->result_;
        result.answered = true;
        result.code = code;
        result.flags = value->flags;
        result.integer = value->integer;
        result.real = value->real;
        result.variant = value->variant;
        if ((value->flags & VF_STRING) && value->text) result.text = value->text;
        return code;
    }

    HMODULE module_ = nullptr;
    ExtenderQuery* query_ = nullptr;
    ExtenderEntry* entry_ = nullptr;
    ExtenderServices services_{};
    ExtenderResult result_;
    static inline ExtenderDriver* current_ = nullptr;
};

}  // namespace tav::test
