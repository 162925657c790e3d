#pragma once

// The process's memory as the system counts it. The client calls it when it has finished a piece
// of work (its start, a poll) and when its window has gone out of sight; how much goes back, and
// how, is the system's business.
class WorkingSet {
public:
    virtual ~WorkingSet() = default;

    // The heap's free pages go back to the system.
    virtual void releaseFreeHeap() = 0;
    // Out of sight: besides the free heap, every page that the system can bring back by itself
    // when it is touched again (program code and read-only data) leaves the working set.
    virtual void trim() = 0;
};
