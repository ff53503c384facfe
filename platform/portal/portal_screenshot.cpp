/*
 * Asks the desktop portal over D-Bus for a screenshot and copies the result into the caller's
 * PixelBuffer. PortalScreenshot opens a connection of its own, subscribes to Response signals,
 * sends the request and then runs a private main context until OnResponse has stored a matching
 * answer in Waiting or OnTimeout has set its flag. LoadAnswer then decodes the named file, deletes
 * it if it is new, and FillFrom scales it into the buffer. Subscribing must come before the
 * request, and the context must be pushed before the connection is made.
 */
#include "platform/portal/portal_screenshot.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>

#include "platform/gdi/picture_file.hpp"

namespace plat::portal {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

struct Answer {
    guint32 code = 0;
    std::string uri;
};

// Lives on the stack of PortalScreenshot and is filled by the two callbacks below, which run while
// that function iterates its context.
struct Waiting {
    std::map<std::string, Answer> answers;  // by request path
    bool timedOut = false;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
    // g_variant_get requires the value to match its format, so a signal of another shape is
    // ignored before it is unpacked.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    Answer answer;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer.code, &results);
    const gchar* uri = nullptr;
    // The "&s" format lends a pointer into `results`, so the text is copied before the unref.
    // Without a string "uri" entry the answer's uri stays empty.
    if (g_variant_lookup(results, "uri", "&s", &uri) && uri != nullptr) answer.uri = uri;
    g_variant_unref(results);
    // Stored under the request's path because the subscription does not filter by path; the
    // waiting loop picks out the one that belongs to it.
    static_cast<Waiting*>(data)->answers[path] = answer;
}

gboolean OnTimeout(gpointer data) {
    static_cast<Waiting*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// The session bus's address, without ever starting a bus: the environment's,
// else the usual socket in the runtime folder.
std::string SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime folder counts as unset. With /run/user/1000 the result is
    // unix:path=/run/user/1000/bus, provided a socket exists there.
    if (runtime == nullptr || *runtime != '/') return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st{};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    // Some characters, such as commas, have a meaning in D-Bus addresses and must be escaped in a
    // path.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

// The request's object path as the portal makes it from our name and token.
std::string RequestPath(GDBusConnection* bus, const std::string& token) {
    // A unique name of :1.42 becomes 1_42, so with the token tolvi77_1 the path ends in
    // /request/1_42/tolvi77_1.
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

bool FillFrom(GdkPixbuf* picture, PixelBuffer& into, std::string& why) {
    // When the size already fits, an extra reference is taken instead of a copy, so the unref at
    // the end is right in both cases.
    GdkPixbuf* scaled = gdk_pixbuf_get_width(picture) == into.width && gdk_pixbuf_get_height(picture) == into.height
                            ? GDK_PIXBUF(g_object_ref(picture))
                            : gdk_pixbuf_scale_simple(picture, into.width, into.height, GDK_INTERP_BILINEAR);
    if (scaled == nullptr) {
        why = "the picture cannot be scaled to the screen";
        return false;
    }
    const int channels = gdk_pixbuf_get_n_channels(scaled), stride = gdk_pixbuf_get_rowstride(scaled);
    const guchar* pixels = gdk_pixbuf_read_pixels(scaled);
    for (int y = 0; y < into.height; ++y) {
        const guchar* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < into.width; ++x) {
            // Stepping by the channel count skips an alpha byte if the picture has one; alpha is
            // not blended.
            const guchar* p = row + static_cast<size_t>(x) * static_cast<size_t>(channels);
            into.SetColour(x, y, Rgb(p[0], p[1], p[2]));
        }
    }
    g_object_unref(scaled);
    return true;
}

// Loads the file the portal named into the buffer, and deletes it when it was
// made after `asked` (that is, for this request).
PortalAnswer LoadAnswer(const std::string& uri, time_t asked, PixelBuffer& into, std::string& why) {
    // Yields null for anything that is not a valid file URI.
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path == nullptr) {
        why = "the portal named no local file";
        return PortalAnswer::Unusable;
    }
    struct stat st{};
    // Decided before decoding. lstat looks at the name itself, so a symbolic link is not a regular
    // file and is never deleted, whatever it points to.
    const bool ours = ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime >= asked;
    std::string error;
    GdkPixbuf* picture = gdi::DecodePictureFile(path, gdi::kBmp | gdi::kPng | gdi::kJpeg, error);
    // Deleted after decoding but before its result is checked, so a new file that cannot be read
    // does not stay behind.
    if (ours) ::unlink(path);
    g_free(path);
    if (picture == nullptr) {
        why = "the portal's picture cannot be read: " + error;
        return PortalAnswer::Unusable;
    }
    const bool filled = FillFrom(picture, into, why);
    g_object_unref(picture);
    return filled ? PortalAnswer::Picture : PortalAnswer::Unusable;
}

}  // namespace

PortalAnswer PortalScreenshot(PixelBuffer& into, std::string& why, int timeoutMs) {
    if (into.width <= 0 || into.height <= 0) {
        why = "the screen has no pixels";
        return PortalAnswer::Unusable;
    }
    const std::string address = SessionBusAddress();
    if (address.empty()) {
        why = "no session bus";
        return PortalAnswer::Missing;
    }
    // A second before the request, for file times of a coarse clock.
    const time_t asked = std::time(nullptr) - 1;
    // Monotonic time is in microseconds, hence the factor 1000: 2000 ms adds 2,000,000. The call
    // and the wait for the signal share this one deadline, so time spent on the first shortens the
    // second.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;

    // GDBus delivers signals to the context that is the thread's default at the time of
    // subscribing. A private one keeps the wait from running the program's own event sources.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    PortalAnswer result = PortalAnswer::Missing;
    if (bus == nullptr) {
        why = std::string("no session bus: ") + (error ? error->message : "cannot connect");
        g_clear_error(&error);
    } else {
        static std::atomic<unsigned> requests{0};
        // The process id and a counter make the token differ for each call, so an earlier
        // request's path is not reused.
        const std::string token = "tolvi" + std::to_string(::getpid()) + "_" + std::to_string(++requests);
        const std::string expected = RequestPath(bus, token);
        Waiting waiting;
        // Subscribed before asking, so an answer that comes at once is not missed.
        const guint subscription =
            g_dbus_connection_signal_subscribe(bus, kPortal, "org.freedesktop.portal.Request", "Response", nullptr,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &waiting, nullptr);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
        g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
        // Back to milliseconds. The call gets at least 1, because GDBus reads -1 as its own
        // default timeout.
        const gint64 left = (deadline - g_get_monotonic_time()) / 1000;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, kPortal, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
            g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
            static_cast<int>(left > 1 ? left : 1), nullptr, &error);
        if (reply == nullptr) {
            // Just the timeout is told apart here; other errors, such as no service owning the
            // portal's name, count as Missing.
            result = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? PortalAnswer::TimedOut
                                                                                : PortalAnswer::Missing;
            why = std::string("the portal did not take the request: ") + (error ? error->message : "no reply");
            g_clear_error(&error);
        } else {
            const gchar* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            const std::string returned = handle ? handle : "";
            g_variant_unref(reply);
            // Looks under both the predicted path and the one the portal returned, as the two may
            // differ. Responses for other requests remain in the map unused.
            auto answered = [&]() -> const Answer* {
                for (const std::string& path : {expected, returned}) {
                    const auto it = waiting.answers.find(path);
                    if (it != waiting.answers.end()) return &it->second;
                }
                return nullptr;
            };
            // Clamped to zero before the cast, since a negative rest would turn into a huge
            // unsigned delay. The timer is attached to the private context, which lets it wake the
            // blocking iteration in the loop.
            const gint64 rest = (deadline - g_get_monotonic_time()) / 1000;
            GSource* timer = g_timeout_source_new(static_cast<guint>(rest > 0 ? rest : 0));
            g_source_set_callback(timer, OnTimeout, &waiting, nullptr);
            g_source_attach(timer, context);
            while (answered() == nullptr && !waiting.timedOut) g_main_context_iteration(context, TRUE);
            g_source_destroy(timer);
            g_source_unref(timer);
            // The answer is looked up before the timeout is considered, so one that arrives
            // together with the timer still counts.
            if (const Answer* answer = answered()) {
                // In the portal's Response signal, code 0 means success; other codes end as
                // Refused even if a uri came along.
                if (answer->code != 0) {
                    result = PortalAnswer::Refused;
                    why = "the portal refused (answer " + std::to_string(answer->code) + ")";
                } else if (answer->uri.empty()) {
                    result = PortalAnswer::Unusable;
                    why = "the portal named no picture";
                } else {
                    result = LoadAnswer(answer->uri, asked, into, why);
                }
            } else {
                result = PortalAnswer::TimedOut;
                why = "the portal did not answer within " + std::to_string(timeoutMs) + " ms";
                // Withdraw the request, so no dialog or file comes later.
                g_dbus_connection_call(bus, kPortal, returned.c_str(), "org.freedesktop.portal.Request", "Close",
                                       nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 200, nullptr, nullptr, nullptr);
                // The Close call is asynchronous and its reply is ignored, so it must be flushed
                // out before the connection is closed below.
                g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            }
        }
        // Must happen while `waiting` still exists, since the subscription holds its address.
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    // Runs what the closed connection left queued in the private context, without blocking, before
    // the context is popped and released.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

}  // namespace plat::portal
