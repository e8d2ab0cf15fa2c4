// The other program on a Wayland compositor, where wl-copy offers only one
// kind of data: takes the clipboard through data-control with several MIME
// types at once, each with its own contents, given as TYPE:CONTENTS, says
// "ready", then "fetched TYPE" for each read, and ends when another program
// takes the clipboard.
//
// With --never-write first, a read is taken and never answered: the pipe
// stays open and empty ("stalled TYPE") until the program ends.
//
//   orvane-e2e-wayland-offer 'text/plain;charset=utf-8:secret text' x-kde-passwordManagerHint:secret
//   orvane-e2e-wayland-offer --never-write 'text/plain:https://example.com/?utm_source=x'
#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

struct State {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::map<std::string, std::string> contents;
    bool cancelled = false;
    bool neverWrite = false;
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    State state;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--never-write") == 0) state.neverWrite = true, first = 2;
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t split = argument.find(':');
        if (split == std::string::npos) return 2;
        state.contents[argument.substr(0, split)] = argument.substr(split + 1);
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return 1;
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& state = *static_cast<State*>(data);
            if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state.seat)
                state.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
                state.manager = static_cast<zwlr_data_control_manager_v1*>(
                    wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &state);
    wl_display_roundtrip(display);
    if (!state.seat || !state.manager) {
        say("no data-control");
        return 1;
    }

    static const zwlr_data_control_source_v1_listener sourceListener = {
        [](void* data, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd) {
            auto& state = *static_cast<State*>(data);
            if (state.neverWrite) {
                say(std::string("stalled ") + mimeType);
                return;  // the descriptor stays open, unwritten
            }
            const std::string& text = state.contents[mimeType];
            [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
            ::close(fd);
            say(std::string("fetched ") + mimeType);
        },
        [](void* data, zwlr_data_control_source_v1*) { static_cast<State*>(data)->cancelled = true; },
    };
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(state.manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &state);
    for (const auto& [type, text] : state.contents) zwlr_data_control_source_v1_offer(source, type.c_str());
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(state.manager, state.seat);
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    say("ready");
    while (!state.cancelled && wl_display_dispatch(display) >= 0) {
    }
    say("replaced");
    wl_display_disconnect(display);
    return 0;
}
