#pragma once
// Large blocks (a decoded photo, its texture) are filled right after they are allocated. On the
// virtual machines we run on, the page faults of a 100 MB block cost more than decoding the
// photo. glibc backs its large blocks with transparent huge pages when the tunable
// glibc.malloc.hugetlb=1 is set, and reads it only at process start: so the program sets it and
// starts itself again, once, before anything else happens. Elsewhere this does nothing.
void RestartWithHugePageMalloc(char** argv);
