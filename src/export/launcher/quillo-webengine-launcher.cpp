// The web engine starts its helper processes (zygotes, renderers, utilities) through this small
// program, which gives them a session of their own and then becomes the engine's helper program
// named in QUILLO_WEBENGINE_PROCESS.
//
// A desktop logout sends SIGTERM to the application's whole process group. The application
// turns it into the question about unsaved documents and stays; helpers in the same group would
// end there and then, and a helper that ends while the engine starts makes the engine stop the
// application on a failed check (SIGTRAP). Outside the group they stay with the application,
// and they still end with it: each leaves when its connection to the application closes.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    const char* program = std::getenv("QUILLO_WEBENGINE_PROCESS");
    if (argc < 1 || !program || program[0] != '/') {
        std::fprintf(stderr, "quillo-webengine-launcher: QUILLO_WEBENGINE_PROCESS names no helper program\n");
        return 127;
    }
    // A new process is never a group leader, so this cannot fail for the engine's children.
    ::setsid();
    argv[0] = const_cast<char*>(program);
    ::execv(program, argv);
    std::fprintf(stderr, "quillo-webengine-launcher: cannot run %s: %s\n", program, std::strerror(errno));
    return 127;
}
