#pragma once

#include <sys/types.h>

namespace telvara::test {

// Another desk holding the working directory's folder lock exclusively, in a process of
// its own, from construction until Release or the object's end.
class ExclusiveAtAnotherDesk {
public:
    ExclusiveAtAnotherDesk();
    ~ExclusiveAtAnotherDesk();
    ExclusiveAtAnotherDesk(const ExclusiveAtAnotherDesk&) = delete;
    ExclusiveAtAnotherDesk& operator=(const ExclusiveAtAnotherDesk&) = delete;

    // Ends the other desk, and with it its hold; nothing when it has ended already.
    void Release();

private:
    pid_t pid_ = -1;
};

}  // namespace telvara::test
