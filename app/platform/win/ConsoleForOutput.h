#pragma once

namespace win {
// A window program has no console of its own. For the life of one of these, what it prints to
// standard output and error goes to the console of the program that started it (a terminal),
// unless those streams already lead somewhere (redirected to a file or pipe, or a console the
// process has). Afterwards the process is detached again: closing that terminal must not end a
// client that runs for months, and children started later must not share the console.
class ConsoleForOutput {
public:
    ConsoleForOutput();
    ~ConsoleForOutput();
    ConsoleForOutput(const ConsoleForOutput&) = delete;
    ConsoleForOutput& operator=(const ConsoleForOutput&) = delete;

    // Whether this scope attached to the parent's console.
    bool attached() const { return m_attached; }

private:
    bool m_attached = false;
    bool m_reopenedOutput = false;
    bool m_reopenedError = false;
    void* m_savedHandles[3] = {};
};
} // namespace win
