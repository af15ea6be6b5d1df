// What the interpreter can tell about its own state: the queries of IntControl 77, the listing of the structure
// stack, and the dumps that go into the trace file.
#pragma once

#include "engine/context.h"

namespace tav {

// Counting queries give the count and, `formatted`, their line of text in `result`; lists give 1 with their text
// in `result`. An unknown query gives kNoSuchQuery formatted, else 0 with 1622.
inline constexpr int32_t kNoSuchQuery = -999;
int32_t InternalInfoQuery(Context& ctx, Value& result, int32_t query, const Value* object, bool formatted);

// One line per open structure from the bottom up, joined by CR LF or LF, in `result`. Gives the depth.
int32_t BuildStackListing(Context& ctx, Value& result, bool formatted, bool crLf);

// The line of structure frame `index`: columns when `formatted`, else fields separated by tabs.
std::string FormatStackLine(Context& ctx, int32_t index, bool formatted);

// The dumps. Each writes only while tracing to a named file, unless `force`.
void DumpFunctionTable(Context& ctx, bool force);
void DumpVariableTable(Context& ctx, bool force);
void DumpSettingsFile(Context& ctx);
void DumpStructureStack(Context& ctx, bool force);
// `query` empty: the summary; else that one query, with `object` for it.
void DumpInternalInfo(Context& ctx, std::string_view query, const Value* object, bool force);
void TraceExtenderLoaded(Context& ctx, std::string_view path);

}  // namespace tav
