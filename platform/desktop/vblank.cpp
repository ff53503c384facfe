// The wait for the vertical blank: the Present extension tells when the
// screen's next frame begins (PresentNotifyMSC on the root window, answered by
// a PresentCompleteNotify at the next media stream counter). A server without
// Present, or one that stops answering, is not waited for.
//
// Xlib has no binding of its own for Present: the two requests are written
// here, and its events come in as generic event cookies.
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/x11.hpp"

// After every other X header: the protocol header names its fields by the
// Xlib type names and takes them back at its end.
#include <X11/Xlibint.h>
#include <X11/extensions/presentproto.h>

namespace plat::desktop {
namespace {

constexpr int kWaitLimitMs = 50;     // a frame at 20 Hz: no screen is slower
constexpr int kUnansweredLimit = 3;  // waits in a row that timed out: Present is not used any more

struct Completion {
    uint32_t serial;
};

struct PresentState {
    bool probed = false;
    bool usable = false;
    int opcode = 0;
    uint32_t serial = 0;
    int unanswered = 0;
};

PresentState& State() {
    static PresentState state;
    return state;
}

// The protocol's structures hold 64-bit fields that Xlib's buffers do not
// align: they are built here and copied in and out whole.
template <typename Request>
void Send(Display* display, const Request& request) {
    void* out = _XGetRequest(display, request.reqType, sizeof request);
    std::memcpy(out, &request, sizeof request);
}

// A Present event off the wire: a completion keeps its serial for the wait;
// the others carry nothing we read.
Bool ToCookie(Display*, XGenericEventCookie* cookie, xEvent* wire) {
    xGenericEvent generic;
    std::memcpy(&generic, wire, sizeof generic);
    cookie->type = GenericEvent;
    cookie->extension = generic.extension;
    cookie->evtype = generic.evtype;
    cookie->data = nullptr;
    if (generic.evtype == PresentCompleteNotify) {
        auto* data = static_cast<Completion*>(std::malloc(sizeof(Completion)));
        const char* serial = reinterpret_cast<const char*>(wire) + offsetof(xPresentCompleteNotify, serial);
        if (data) std::memcpy(&data->serial, serial, sizeof data->serial);
        cookie->data = data;
    }
    return True;
}

Bool IsCompletion(Display*, XEvent* event, XPointer) {
    return event->type == GenericEvent && event->xcookie.extension == State().opcode &&
           event->xcookie.evtype == PresentCompleteNotify;
}

bool Probe(Display* display) {
    PresentState& state = State();
    state.probed = true;
    int eventBase = 0, errorBase = 0;
    if (X().noPresentWanted || !XQueryExtension(display, "Present", &state.opcode, &eventBase, &errorBase))
        return false;
    XESetWireToEventCookie(display, state.opcode, ToCookie);
    Trap();
    LockDisplay(display);
    xPresentQueryVersionReq version{};
    version.reqType = static_cast<CARD8>(state.opcode);
    version.presentReqType = X_PresentQueryVersion;
    version.length = sizeof version / 4;
    version.majorVersion = 1;
    version.minorVersion = 0;
    Send(display, version);
    xPresentQueryVersionReply reply{};
    const bool answered = _XReply(display, reinterpret_cast<xReply*>(&reply), 0, xTrue) != 0;
    xPresentSelectInputReq select{};
    select.reqType = static_cast<CARD8>(state.opcode);
    select.presentReqType = X_PresentSelectInput;
    select.length = sizeof select / 4;
    select.eid = static_cast<CARD32>(XAllocID(display));
    select.window = static_cast<CARD32>(X().root);
    select.eventMask = PresentCompleteNotifyMask;
    Send(display, select);
    UnlockDisplay(display);
    if (display->synchandler) display->synchandler(display);
    XSync(display, False);
    return !Untrap() && answered;
}

void AskForNextFrame(Display* display, uint32_t serial) {
    xPresentNotifyMSCReq request{};
    request.reqType = static_cast<CARD8>(State().opcode);
    request.presentReqType = X_PresentNotifyMSC;
    request.length = sizeof request / 4;
    request.window = static_cast<CARD32>(X().root);
    request.serial = serial;
    // Target 0 is always past: the next frame whose counter is 0 modulo 1.
    request.target_msc = 0;
    request.divisor = 1;
    request.remainder = 0;
    LockDisplay(display);
    Send(display, request);
    UnlockDisplay(display);
    if (display->synchandler) display->synchandler(display);
}

bool PresentUsable() {
    PresentState& state = State();
    if (!state.probed) state.usable = Probe(X().x);
    return state.usable;
}

}  // namespace

void WaitForNextFrame() {
    if (X().x == nullptr || !PresentUsable()) return;
    Display* display = X().x;
    PresentState& state = State();
    const uint32_t serial = ++state.serial;
    AskForNextFrame(display, serial);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    for (;;) {
        XEvent event;
        // Completions of earlier waits that timed out are taken on the way.
        while (XCheckIfEvent(display, &event, IsCompletion, nullptr)) {
            XGetEventData(display, &event.xcookie);
            const auto* done = static_cast<const Completion*>(event.xcookie.data);
            const bool ours = done != nullptr && done->serial == serial;
            XFreeEventData(display, &event.xcookie);
            if (ours) {
                state.unanswered = 0;
                return;
            }
        }
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
    if (++state.unanswered >= kUnansweredLimit) state.usable = false;
}

}  // namespace plat::desktop
