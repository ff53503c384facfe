// The message queue: posted messages first-in first-out, a posted quit once
// they are all taken, then input; sending calls the procedure directly.
#include <algorithm>

#include "platform/window/window.hpp"
#include "platform/window/window_manager.hpp"

namespace plat {
namespace wm {
namespace {

// Keeps two queues, posted messages and input, and a pending-quit flag, all in the shared Manager.
// PeekMessage lets the back end bring in new input and then takes one message; the caller passes
// it to TranslateMessage, which may post a character, and to DispatchMessage, which runs the
// window's procedure. SendMessage runs the procedure at once, ahead of anything queued.
bool TakeFrom(std::deque<Message>& queue, Message& out) {
    if (queue.empty()) return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

// Character a key gives without modifiers; 0 for keys that give none.
uint32_t CharacterOf(uint32_t key) {
    // Letter keys carry upper-case codes, so 'A' (65) becomes 'a' (97).
    if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
    if (key >= '0' && key <= '9') return key;
    switch (key) {
        case vk::Space:
        case vk::Return:
        case vk::Escape:
        case vk::Tab:
        case vk::Back: return key;
        default: return 0;
    }
}

}  // namespace

// Clears both queues and keeps the order of what remains. A pending quit is a flag, not a queued
// message, so it survives.
void DropMessagesOf(WindowId window) {
    auto ofWindow = [window](const Message& m) { return m.window == window; };
    Manager& m = M();
    m.posted.erase(std::remove_if(m.posted.begin(), m.posted.end(), ofWindow), m.posted.end());
    m.input.erase(std::remove_if(m.input.begin(), m.input.end(), ofWindow), m.input.end());
}

bool PostInput(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (FindProgram(window) == nullptr) return false;
    M().input.push_back({window, message, wparam, lparam});
    return true;
}

bool QueueEmpty() {
    const Manager& m = M();
    // A pending quit counts as content; otherwise WaitMessage could block while the quit waits to
    // be taken.
    return m.posted.empty() && m.input.empty() && !m.quitPending;
}

}  // namespace wm

using wm::M;

bool PeekMessage(Message& out) {
    if (WindowBackend* backend = wm::Backend()) backend->Pump(false);
    wm::Manager& m = M();
    if (wm::TakeFrom(m.posted, out)) return true;
    if (m.quitPending) {
        // Cleared as it is handed out, so one quit is delivered once. Input still queued stays for
        // later calls.
        m.quitPending = false;
        out = {0, msg::Quit, static_cast<uintptr_t>(m.quitCode), 0};
        return true;
    }
    return wm::TakeFrom(m.input, out);
}

void WaitMessage() {
    if (!wm::QueueEmpty()) return;
    // Without a back end this returns at once, with the queue still empty.
    if (WindowBackend* backend = wm::Backend()) backend->Pump(true);
}

bool TranslateMessage(const Message& message) {
    if (message.message != msg::KeyDown && message.message != msg::SysKeyDown) return false;
    const uint32_t character = wm::CharacterOf(static_cast<uint32_t>(message.wparam));
    if (character == 0) return false;
    const uint32_t kind = message.message == msg::KeyDown ? msg::Char : msg::SysChar;
    // The character joins the posted messages, so it comes out before the next key waiting in the
    // input.
    return PostMessage(message.window, kind, character, message.lparam);
}

intptr_t DispatchMessage(const Message& message) {
    const wm::WindowRecord* record = wm::FindProgram(message.window);
    if (record == nullptr || record->proc == nullptr) return 0;
    const WindowProc proc = record->proc;
    return proc(message.window, message.message, message.wparam, message.lparam);
}

bool PostMessage(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Window 0 marks a message for the thread; it is queued without looking for a window.
    if (window == 0) {
        M().posted.push_back({0, message, wparam, lparam});
        return true;
    }
    const wm::WindowRecord* record = wm::Find(window);
    if (record == nullptr) return false;
    // Another program's queue is not ours to read: accepted and not seen again.
    if (record->foreign) return true;
    M().posted.push_back({window, message, wparam, lparam});
    return true;
}

intptr_t SendMessage(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const wm::WindowRecord* record = wm::FindProgram(window);
    if (record == nullptr || record->proc == nullptr) return 0;
    const WindowProc proc = record->proc;  // the record may go while the procedure runs
    return proc(window, message, wparam, lparam);
}

// Calling this again before the quit is taken replaces the exit code and still yields a single
// Quit.
void PostQuitMessage(int exitCode) {
    M().quitPending = true;
    M().quitCode = exitCode;
}

intptr_t DefWindowProc(WindowId window, uint32_t message, uintptr_t wparam, intptr_t /*lparam*/) {
    // Alt+F4 closes the window, as the window system's own menu does.
    if (message == msg::SysKeyDown && wparam == vk::F4) SendMessage(window, msg::Close, 0, 0);
    // Alt+F4 gets here through a Close sent to the window's own procedure, which can therefore
    // handle Close itself and keep the window open.
    if (message == msg::Close) DestroyWindow(window);
    return 0;
}

}  // namespace plat
