// The program's side of the privilege model: the window never holds a
// privilege. Only the port library's helper, vaskol-io, may hold one.
#pragma once

namespace port {

// Drops every capability the process holds (effective, permitted, inheritable,
// and with them the ambient ones), before any toolkit code, plugin, theme or
// input method is loaded. The bounding set and no_new_privs are left alone, so
// that the port helper can still receive its own file capability. Returns
// false if any capability is left.
bool dropCapabilities();

} // namespace port
