#pragma once
// The GL driver (Mesa's llvmpipe) keeps its own copy of every texture, allocated with
// posix_memalign and cleared at once; for a photo that is ~100 MB of fresh small pages, whose
// first touch costs several times the copy on the virtual machines we run on. The program
// defines posix_memalign itself, passes every call on to the C library's, and advises huge pages
// on blocks of 4 MB and more before they are handed out (untouched but for their first page),
// which it asks the C library to align on a huge page. Nothing else about allocation changes.
// Call once at start-up: it links the definition into the program and turns the advice on. Linux
// only; elsewhere it does nothing.
void AdviseHugePagesForDriverBlocks();
