// Measures a GUI program's start-up under X: the time from spawning it until
// the window manager has made its window the active one, and the program's
// peak memory. The window is closed as soon as it is active. Programs are run
// in turn, A B A B ..., and every run is printed as one line:
//   <program> <milliseconds> <peak RSS in KiB>
//
//   StartupProbe RUNS PROGRAM_A PROGRAM_B
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char **environ;

namespace {

xcb_connection_t *connection;
xcb_window_t root;

xcb_atom_t atom(const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

std::uint32_t cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
    std::uint32_t value = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<std::uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM_A PROGRAM_B\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return 2;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t wmPid = atom("_NET_WM_PID");
    const xcb_atom_t closeWindow = atom("_NET_CLOSE_WINDOW");
    xcb_flush(connection);

    for (int run = 0; run < 2 * runs; ++run) {
        char *program = argv[2 + run % 2];
        char *childArgv[] = {program, nullptr};
        const double start = now();
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, childArgv, environ) != 0)
            return 2;
        xcb_window_t window = 0;
        double focused = 0;
        while (!window) {
            pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
            if (poll(&ready, 1, 20000) <= 0) {
                std::fprintf(stderr, "%s: no active window after 20 s\n", program);
                return 1;
            }
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                    notify->atom == active && !window) {
                    const xcb_window_t candidate = cardinalProperty(root, active, XCB_ATOM_WINDOW);
                    if (candidate && cardinalProperty(candidate, wmPid, XCB_ATOM_CARDINAL) ==
                                         std::uint32_t(pid)) {
                        focused = now();
                        window = candidate;
                    }
                }
                std::free(event);
            }
        }
        // Close it at once, as the window manager's close button would.
        xcb_client_message_event_t close{};
        close.response_type = XCB_CLIENT_MESSAGE;
        close.format = 32;
        close.window = window;
        close.type = closeWindow;
        close.data.data32[1] = 2; // from a pager or similar tool
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&close));
        xcb_flush(connection);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        std::printf("%s %.2f %ld\n", program, focused - start, usage.ru_maxrss);
        std::fflush(stdout);
    }
    xcb_disconnect(connection);
    return 0;
}
