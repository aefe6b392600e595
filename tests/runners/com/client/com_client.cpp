// A client of libtarnwick_com.so as a program of its own would be: it loads the library with
// dlopen and knows nothing but its public header. Built twice: without Qt (a host without any
// application object) and with TARNWICK_CLIENT_QT (a host with a QCoreApplication).
//
//   com_client <library> run <project> <log> <params>   one run; prints the events and result
//   com_client <library> recent                         prints GetRecentProjects
//
// Output, one line each: "W <text>" OnWriteMsg, "S <n>" OnStartExport, "B <name>"
// OnStartObject, "F <name>" OnFinishObject, "R <status> <code> <message>" the run's result,
// "L <status> <list>" the recent projects. Texts escape backslash, CR and LF as \\, \r, \n.

#include "tarnwick_com.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef TARNWICK_CLIENT_QT
#include <QCoreApplication>
#endif

namespace {

std::string Escape(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\\')
            out += "\\\\";
        else if (*p == '\r')
            out += "\\r";
        else if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
    return out;
}

class TPrintingSink : public INorvalisTarnwickEvents
{
public:
    void OnWriteMsg(const char *msg) override { std::printf("W %s\n", Escape(msg).c_str()); }
    void OnStartExport(int32_t objectCount) override { std::printf("S %d\n", objectCount); }
    void OnStartObject(const char *name) override { std::printf("B %s\n", Escape(name).c_str()); }
    void OnFinishObject(const char *name) override
    {
        std::printf("F %s\n", Escape(name).c_str());
    }
};

template <class T> T Symbol(void *library, const char *name)
{
    void *address = dlsym(library, name);
    if (!address) {
        std::fprintf(stderr, "missing %s\n", name);
        std::exit(2);
    }
    return reinterpret_cast<T>(address);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef TARNWICK_CLIENT_QT
    QCoreApplication app(argc, argv);
#endif
    if (argc < 3)
        return 2;
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto create = Symbol<INorvalisTarnwick *(*)()>(library, "CreateNorvalisTarnwick");
    auto destroy = Symbol<int32_t (*)(INorvalisTarnwick *)>(library, "DestroyNorvalisTarnwick");
    auto freeString = Symbol<void (*)(char *)>(library, "NorvalisTarnwick_FreeString");

    INorvalisTarnwick *object = create();
    if (!object)
        return 2;
    const std::string mode = argv[2];
    if (mode == "run" && argc == 6) {
        TPrintingSink sink;
        object->ConnectEvents(&sink);
        const int32_t status = object->StartExport(argv[3], argv[4], argv[5]);
        int32_t code = -1;
        char *message = nullptr;
        object->GetResultCode(&code);
        object->GetResultMsg(&message);
        std::printf("R %d %d %s\n", status, code, Escape(message).c_str());
        freeString(message);
        object->DisconnectEvents();
    } else if (mode == "recent") {
        char *list = nullptr;
        const int32_t status = object->GetRecentProjects(&list);
        std::printf("L %d %s\n", status, list ? Escape(list).c_str() : "");
        freeString(list);
    } else {
        return 2;
    }
    const int32_t destroyed = destroy(object);
    std::fflush(stdout);
    dlclose(library);
    return destroyed == 0 ? 0 : 1;
}
