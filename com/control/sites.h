// The objects through which the host answers its control: one site object for each interface the control may ask
// the host for, the two in-place windows of an activation and the window.external object of a hosted browser.
//
// A site object counts its own references but passes each on to the host, whose count alone decides when the
// sites go (with the host). The in-place windows and window.external have lifetimes of their own.
#pragma once

#include "com/control/host.h"

namespace tav {

// What the host keeps of a site object.
struct SiteRoot {
    virtual ~SiteRoot() = default;
    // The interface the site answers for (with no reference added).
    virtual void* Interface() = 0;
};

// IUnknown of a site: counted here, passed on to the host.
template <class I>
class Site : public I, public SiteRoot {
public:
    explicit Site(CComHost& host) : host_(host) {}
    void* Interface() override { return static_cast<I*>(this); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return host_.QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override {
        ++count_;
        return host_.AddRef();
    }
    STDMETHODIMP_(ULONG) Release() override {
        --count_;
        return host_.Release();
    }

protected:
    CComHost& host_;
    ULONG count_ = 0;
};

// Null when memory is short.
SiteRoot* MakeSite(CComHost& host, SiteKind kind);

// The frame (`frame` true) or document window of an in-place activation, with one reference; null when memory
// is short. The interface is IOleInPlaceFrame or IOleInPlaceUIWindow.
CComWindow* MakeInPlaceWindow(CComHost& host, bool frame);
IOleInPlaceUIWindow* InPlaceWindowInterface(CComWindow* window);
void ReleaseInPlaceWindow(CComWindow* window);

// The document-host UI handler of a hosted browser.
SiteRoot* MakeBrowserSite(CComHost& host);

// window.external, holding a reference of the host; null when memory is short.
CExternalDisp* MakeExternal(CComHost& host);
IDispatch* ExternalInterface(CExternalDisp* external);

}  // namespace tav
