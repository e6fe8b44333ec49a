// The reference counting and interface look-up that every object of the stand-in's COM
// libraries shares (Direct3D, DirectDraw, DirectSound, DirectInput, DirectShow). Internal to
// the stand-in: no platform header has these.
#pragma once

#include <atomic>
#include <initializer_list>

#include "platform/win32/com.h"

// An object behind Interface whose creator holds the first reference; the last Release
// deletes it, so any last work (a recorded call, a device list to leave) sits in the
// destructor. A class behind several interfaces forwards their AddRef and Release here.
template <class Interface>
class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    ComObject() = default;
    // An object that its creator does not hold (it lives once something takes a reference).
    explicit ComObject(ULONG references) : references_(references) {}
    ~ComObject() override = default;

private:
    std::atomic<ULONG> references_{1};
};

// QueryInterface of an object that answers every listed id with the one pointer `self`
// (object must not be null): the pointer and a new reference, or null and E_NOINTERFACE.
template <class Interface>
HRESULT AnswerQuery(Interface* self, REFIID iid, void** object, std::initializer_list<IID> ids) {
    for (const IID& id : ids) {
        if (IsEqualGUID(iid, id)) {
            self->AddRef();
            *object = self;
            return S_OK;
        }
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
