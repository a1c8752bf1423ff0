// Why a file could not be used as a picture.
#pragma once

namespace loader {

enum class Error {
    None,
    Missing,        // no such file (any more)
    NotAFile,       // a folder, a pipe, a device...
    Unreadable,     // no permission, or reading failed
    LinkLoops,      // a link that leads round in a loop
    Empty,          // zero bytes
    TooBig,         // the file is larger than any picture the game accepts
    TooManyPixels,  // decoding it would take more memory than the game allows
    TooManyParts,   // stored in more scans or pieces than any camera or program writes
    NotAPicture,    // not a picture of any format the game reads
    Damaged,        // a picture format, but its data is broken
    TooSlow,        // the decoder did not finish within its deadline
    Cancelled,      // the player took it back while it loaded: no message for it
};

}  // namespace loader
