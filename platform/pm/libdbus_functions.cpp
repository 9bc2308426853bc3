// libdbus-1, opened on first use: the functions portal_server.cpp calls, each forwarded to the
// library. A function called without an entry here leaves the package's link with an undefined
// symbol.
#include "platform/pm/libdbus_functions.h"

#include <dbus/dbus.h>

#include <cstdarg>

#include "platform/os/shared_library.h"

// The slot enumerators, the name strings and the forwarding definitions all expand from this list
// in the same order, so an enumerator's value is the index of its own address: dbus_bus_register
// is 0, dbus_bus_get_unique_name 1. Entries can be reordered freely, but a single name that the
// library lacks makes libdbus as a whole count as not loaded. Arguments must repeat the parameters
// in order: swapping two of the same type, such as path and iface in dbus_message_new_method_call,
// would still compile.
#define VESMARIN_LIBDBUS_FUNCTIONS(F) \
  F(dbus_bool_t, dbus_bus_register, (DBusConnection* connection, DBusError* error), (connection, error)) \
  F(const char*, dbus_bus_get_unique_name, (DBusConnection* connection), (connection)) \
  F(dbus_bool_t, dbus_bus_name_has_owner, (DBusConnection* connection, const char* name, DBusError* error), (connection, name, error)) \
  F(void, dbus_bus_add_match, (DBusConnection* connection, const char* rule, DBusError* error), (connection, rule, error)) \
  F(DBusConnection*, dbus_connection_open_private, (const char* address, DBusError* error), (address, error)) \
  F(void, dbus_connection_unref, (DBusConnection* connection), (connection)) \
  F(void, dbus_connection_close, (DBusConnection* connection), (connection)) \
  F(void, dbus_connection_set_exit_on_disconnect, (DBusConnection* connection, dbus_bool_t exit_on_disconnect), (connection, exit_on_disconnect)) \
  F(void, dbus_connection_flush, (DBusConnection* connection), (connection)) \
  F(dbus_bool_t, dbus_connection_read_write, (DBusConnection* connection, int timeout_milliseconds), (connection, timeout_milliseconds)) \
  F(DBusMessage*, dbus_connection_pop_message, (DBusConnection* connection), (connection)) \
  F(dbus_bool_t, dbus_connection_send, (DBusConnection* connection, DBusMessage* message, dbus_uint32_t* client_serial), (connection, message, client_serial)) \
  F(DBusMessage*, dbus_connection_send_with_reply_and_block, (DBusConnection* connection, DBusMessage* message, int timeout_milliseconds, DBusError* error), (connection, message, timeout_milliseconds, error)) \
  F(void, dbus_error_init, (DBusError* error), (error)) \
  F(void, dbus_error_free, (DBusError* error), (error)) \
  F(dbus_bool_t, dbus_error_is_set, (const DBusError* error), (error)) \
  F(void, dbus_free_string_array, (char** str_array), (str_array)) \
  F(DBusMessage*, dbus_message_new_method_call, (const char* bus_name, const char* path, const char* iface, const char* method), (bus_name, path, iface, method)) \
  F(void, dbus_message_unref, (DBusMessage* message), (message)) \
  F(const char*, dbus_message_get_path, (DBusMessage* message), (message)) \
  F(void, dbus_message_set_no_reply, (DBusMessage* message, dbus_bool_t no_reply), (message, no_reply)) \
  F(dbus_bool_t, dbus_message_is_signal, (DBusMessage* message, const char* iface, const char* signal_name), (message, iface, signal_name)) \
  F(dbus_bool_t, dbus_message_iter_init, (DBusMessage* message, DBusMessageIter* iter), (message, iter)) \
  F(dbus_bool_t, dbus_message_iter_next, (DBusMessageIter* iter), (iter)) \
  F(int, dbus_message_iter_get_arg_type, (DBusMessageIter* iter), (iter)) \
  F(void, dbus_message_iter_recurse, (DBusMessageIter* iter, DBusMessageIter* sub), (iter, sub)) \
  F(void, dbus_message_iter_get_basic, (DBusMessageIter* iter, void* value), (iter, value)) \
  F(void, dbus_message_iter_init_append, (DBusMessage* message, DBusMessageIter* iter), (message, iter)) \
  F(dbus_bool_t, dbus_message_iter_append_basic, (DBusMessageIter* iter, int type, const void* value), (iter, type, value)) \
  F(dbus_bool_t, dbus_message_iter_open_container, (DBusMessageIter* iter, int type, const char* contained_signature, DBusMessageIter* sub), (iter, type, contained_signature, sub)) \
  F(dbus_bool_t, dbus_message_iter_close_container, (DBusMessageIter* iter, DBusMessageIter* sub), (iter, sub)) \
  F(dbus_bool_t, dbus_message_get_args_valist, (DBusMessage* message, DBusError* error, int first_arg_type, va_list var_args), (message, error, first_arg_type, var_args))

namespace pm {
namespace {

// The unnamed namespace keeps the enumeration and libdbus() private to this file, while the
// qualified name pm::libdbus still reaches them from the forwarders below.
VESMARIN_SHARED_LIBRARY(libdbus, LibdbusSlot, VESMARIN_LIBDBUS_SONAME, VESMARIN_LIBDBUS_FUNCTIONS)

}  // namespace

// The first call makes the load attempt if no forwarder has yet; the answer then stays the same
// for the process. Test it before calling a dbus_ function, since a forwarder aborts after a
// failed load.
bool libdbusLoaded() { return libdbus().loaded(); }

}  // namespace pm

// Names are qualified because the expansion happens outside namespace pm.
#define VESMARIN_LIBDBUS_FORWARD(...) \
  VESMARIN_SHARED_FUNCTION_FORWARD(pm::libdbus, pm::LibdbusSlot, __VA_ARGS__)
extern "C" {
// Each entry becomes a C-linkage function under the library's own name. For example,
// dbus_connection_unref(connection) fetches address 5, casts it to that function's type and calls
// it with connection.
VESMARIN_LIBDBUS_FUNCTIONS(VESMARIN_LIBDBUS_FORWARD)

// A variadic function cannot pass its arguments on: it goes to the list-taking variant.
dbus_bool_t dbus_message_get_args(DBusMessage* message, DBusError* error, int first_arg_type, ...) {
  va_list arguments;
  va_start(arguments, first_arg_type);
  // Goes through the forwarder defined just above, so the list needs an entry for the valist
  // variant and none for this function. The result is held because va_end must run before
  // returning.
  const dbus_bool_t got = dbus_message_get_args_valist(message, error, first_arg_type, arguments);
  va_end(arguments);
  return got;
}
}
