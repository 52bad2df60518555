#pragma once

#include <cstdint>
#include <functional>

// The process's background services (the metrics dump, the temporary-file and log
// cleaners, the buffer pool's worker ...) end inside the program's own scope, before the
// libraries they use are torn down at exit. Each service enters its stop here when it
// starts its thread; a program ends them all through a Scope held by main, last entered
// first, so that nothing of the program runs after main returns. The Scope also registers
// the same end with atexit, after the TLS library's own exit handler, so a command that
// ends the process through exit() stops the services while that library still stands.
//
// Once the services are ended, a service that would start is refused (add returns 0) and
// must not start its thread. A library user that holds no Scope never ends them here: each
// service still ends in its own destructor. Any thread may call any of these.
class WcomBackgroundServices {
public:
    using Id = uint64_t;

    // Enters `stop`, run once by stopAll; 0 (nothing entered) when the services are already
    // ended or `stop` is empty.
    static Id add(std::function<void()> stop);
    // Withdraws an entered stop (its service ended on its own); while stopAll is running that
    // very stop on another thread, waits until it has returned. 0 or an unknown id: nothing.
    static void remove(Id id);
    // Runs every entered stop, last entered first, each once; later add calls are refused.
    static void stopAll();
    static bool stopped();

    // Held by main: starts the process-wide event loops, which end last; its end (and
    // exit()) runs stopAll.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};
