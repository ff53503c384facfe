#!/usr/bin/python3
"""A stand-in desktop portal on the session bus, answering Screenshot.

usage: portal_standin.py MODE PICTURE
  copy      copies PICTURE to a new file and answers with it
  existing  answers with PICTURE itself (a file that was there before)
  refuse    answers "cancelled" (1)
  silent    never answers
  nouri     answers success without a picture
Prints "ready" once it owns the portal's name.
"""
import os
import shutil
import sys
import tempfile

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.portal.Screenshot">
<method name="Screenshot"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
<arg type="o" direction="out"/></method></interface></node>"""

mode, picture = sys.argv[1], sys.argv[2]
loop = GLib.MainLoop()


def answer(connection, path, code, results):
    connection.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                           GLib.Variant("(ua{sv})", (code, results)))
    return False


def on_call(connection, sender, path, interface, method, parameters, invocation):
    options = parameters.unpack()[1]
    token = options.get("handle_token", "t")
    if options.get("interactive", True):
        invocation.return_dbus_error("org.freedesktop.portal.Error.InvalidArgument", "asked to be interactive")
        return
    request = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
    invocation.return_value(GLib.Variant("(o)", (request,)))
    if mode == "copy":
        fd, made = tempfile.mkstemp(suffix=".png", dir=os.path.dirname(picture))
        os.close(fd)
        shutil.copyfile(picture, made)
        GLib.idle_add(answer, connection, request, 0, {"uri": GLib.Variant("s", "file://" + made)})
    elif mode == "existing":
        GLib.idle_add(answer, connection, request, 0, {"uri": GLib.Variant("s", "file://" + picture)})
    elif mode == "refuse":
        GLib.idle_add(answer, connection, request, 1, {})
    elif mode == "nouri":
        GLib.idle_add(answer, connection, request, 0, {})


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/portal/desktop", info.interfaces[0], on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *a: loop.quit())
loop.run()
