/*
 * Answers whether assistive technology is on by asking the session bus over a private connection
 * that is torn down before returning. Enabled() first checks what needs no bus, then takes an
 * address from SessionBusAddress(), opens and registers the connection, and lets AskIsEnabled()
 * read the property. A failure at any step leaves the answer at false.
 */
#include "AccessibilityProbe.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace bekit {

namespace {

// The session bus's address: what the session says, else the per-user bus socket. Never an
// X11 autolaunch, which would start a bus of its own.
std::string SessionBusAddress()
{
	if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
		address != nullptr && *address != '\0')
		return address;
	// With XDG_RUNTIME_DIR=/run/user/1000 this yields unix:path=/run/user/1000/bus, provided a
	// socket exists there.
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || *runtime == '\0')
		return "";
	std::string socket = std::string(runtime) + "/bus";
	struct stat st;
	if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
		return "";
	return "unix:path=" + socket;
}

bool AskIsEnabled(DBusConnection* connection)
{
	DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
		"org.freedesktop.DBus.Properties", "Get");
	if (call == nullptr)
		return false;
	const char* interface = "org.a11y.Status";
	const char* property = "IsEnabled";
	dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
		DBUS_TYPE_INVALID);
	// A desktop without the accessibility bus running has nothing listening: start nothing.
	dbus_message_set_auto_start(call, FALSE);
	DBusError error;
	dbus_error_init(&error);
	DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 1000, &error);
	dbus_message_unref(call);
	bool enabled = false;
	if (reply != nullptr) {
		DBusMessageIter args, variant;
		if (dbus_message_iter_init(reply, &args)
			&& dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
			// Properties.Get wraps its value in a variant, so the boolean lies one level down;
			// another type counts as a no.
			dbus_message_iter_recurse(&args, &variant);
			if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
				dbus_bool_t value = FALSE;
				dbus_message_iter_get_basic(&variant, &value);
				enabled = value != FALSE;
			}
		}
		dbus_message_unref(reply);
	}
	dbus_error_free(&error);
	return enabled;
}

}  // namespace

bool AccessibilityProbe::Enabled()
{
	if (const char* off = std::getenv("NO_AT_BRIDGE"); off != nullptr && std::strcmp(off, "1") == 0)
		return false;
	std::string address = SessionBusAddress();
	if (address.empty())
		return false;
	DBusError error;
	dbus_error_init(&error);
	DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
	bool enabled = false;
	if (connection != nullptr) {
		// Losing the bus must not end the program, which libdbus does when this flag is set.
		dbus_connection_set_exit_on_disconnect(connection, FALSE);
		// The bus wants a connection registered before it carries method calls for it.
		if (dbus_bus_register(connection, &error))
			enabled = AskIsEnabled(connection);
		// A private connection has to be closed by its owner before the last reference goes.
		dbus_connection_close(connection);
		dbus_connection_unref(connection);
	}
	dbus_error_free(&error);
	return enabled;
}

}  // namespace bekit
