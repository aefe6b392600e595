# A Python client of libtarnwick_com.so through its C functions (ctypes), as a script would use
# it: runs one project with callbacks, prints what it saw in com_client's line format, then
# reads every CSV file of the export folder with the csv module.
#
#   python3 com_client.py <library> <project> <log> <params> <export folder>
#
# Lines: "W <text>", "S <n>", "B <name>", "F <name>", "R <status> <code> <message>", then
# "C <file> <rows>" per CSV file (rows without the caption row), with the first row of
# orders_since.csv.
import csv
import ctypes
import os
import sys


def escape(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


lib = ctypes.CDLL(sys.argv[1])
lib.CreateNorvalisTarnwick.restype = ctypes.c_void_p
lib.DestroyNorvalisTarnwick.argtypes = [ctypes.c_void_p]
lib.NorvalisTarnwick_StartExport.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                             ctypes.c_char_p]
lib.NorvalisTarnwick_GetResultCode.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32)]
lib.NorvalisTarnwick_GetResultMsg.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
lib.NorvalisTarnwick_FreeString.argtypes = [ctypes.c_void_p]

TextEvent = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p)
CountEvent = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32)


class Callbacks(ctypes.Structure):
    _fields_ = [("User", ctypes.c_void_p), ("OnWriteMsg", TextEvent),
                ("OnStartExport", CountEvent), ("OnStartObject", TextEvent),
                ("OnFinishObject", TextEvent)]


def printer(tag):
    def handler(user, text):
        print(tag, escape(text.decode("utf-8")))
        return 0
    return TextEvent(handler)


def on_start_export(user, count):
    print("S", count)
    return 0


callbacks = Callbacks(None, printer("W"), CountEvent(on_start_export), printer("B"),
                      printer("F"))
lib.NorvalisTarnwick_ConnectEvents.argtypes = [ctypes.c_void_p, ctypes.POINTER(Callbacks)]

obj = lib.CreateNorvalisTarnwick()
assert lib.NorvalisTarnwick_ConnectEvents(obj, ctypes.byref(callbacks)) == 0
status = lib.NorvalisTarnwick_StartExport(obj, *(a.encode("utf-8") for a in sys.argv[2:5]))
code = ctypes.c_int32(-1)
lib.NorvalisTarnwick_GetResultCode(obj, ctypes.byref(code))
message = ctypes.c_void_p()
lib.NorvalisTarnwick_GetResultMsg(obj, ctypes.byref(message))
print("R", status, code.value, escape(ctypes.string_at(message).decode("utf-8")))
lib.NorvalisTarnwick_FreeString(message)
assert lib.DestroyNorvalisTarnwick(obj) == 0

folder = sys.argv[5]
for name in sorted(os.listdir(folder)):
    if name.endswith(".csv"):
        # Binary columns hold their raw bytes: kept as surrogates, not a decoding error.
        with open(os.path.join(folder, name), newline="", encoding="utf-8",
                  errors="surrogateescape") as f:
            rows = list(csv.reader(f))
        if name == "orders_since.csv":
            print("C", name, len(rows) - 1, "|".join(rows[1]))
        else:
            print("C", name, len(rows) - 1)
sys.stdout.flush()
