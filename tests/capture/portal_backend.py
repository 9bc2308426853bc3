#!/usr/bin/python3
"""A stand-in for a desktop's portal backend, as GNOME or KDE supply one: it answers the desktop
portal at once, without a dialog.

    portal_backend.py BUS_NAME grant|deny [SCREENSHOT.png]

It owns BUS_NAME on the session bus and serves there, until it is stopped:
  - org.freedesktop.impl.portal.Access, which the portal may ask before it takes a screenshot for
    an application: "grant" answers yes, "deny" as a user who refuses would (response 2);
  - with SCREENSHOT.png, org.freedesktop.impl.portal.Screenshot: "grant" answers with the URI of a
    fresh copy of that file, as a compositor's backend answers with the file it saved; "deny" as a
    user who cancels the screenshot would (response 1).
"""
import os
import shutil
import sys
import tempfile

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ACCESS = "org.freedesktop.impl.portal.Access"
SCREENSHOT = "org.freedesktop.impl.portal.Screenshot"


class Backend(dbus.service.Object):
    def __init__(self, bus, grant, picture):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.grant = grant
        self.picture = picture

    @dbus.service.method(ACCESS, in_signature="osssssa{sv}", out_signature="ua{sv}")
    def AccessDialog(self, handle, app_id, parent_window, title, subtitle, body, options):
        return (dbus.UInt32(0 if self.grant else 2), dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(SCREENSHOT, in_signature="ossa{sv}", out_signature="ua{sv}")
    def Screenshot(self, handle, app_id, parent_window, options):
        if not self.grant:
            return (dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
        fd, path = tempfile.mkstemp(prefix="screenshot-", suffix=".png")
        os.close(fd)
        shutil.copyfile(self.picture, path)
        return (dbus.UInt32(0), dbus.Dictionary({"uri": "file://" + path}, signature="sv"))


def main():
    name, answer = sys.argv[1], sys.argv[2]
    picture = sys.argv[3] if len(sys.argv) > 3 else None
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    owned = dbus.service.BusName(name, bus, do_not_queue=True)
    backend = Backend(bus, answer == "grant", picture)
    GLib.MainLoop().run()
    del owned, backend


if __name__ == "__main__":
    main()
