// What the decoding process says on its standard output: a stream of frames, each a Frame
// header followed by `length` bytes. While it works it reports how far it has come; its last
// frame is the answer, and after that it writes nothing more.
//
//   Read      8 bytes: how many bytes of the file have been read so far (int64)
//   Planned  24 bytes: the check's estimate of the work (int64), the format, the picture's
//                       width and height as stored (int32 each) and four bytes of nothing;
//                       sent once, when the check has passed
//   Progress  8 bytes: how many units of that work are done (int64)
//   Step      8 bytes: the units of work (int64) of one call about to start that reports
//                       nothing until it is over; sent at once, ahead of it
//   Answer   an Answer, then for a picture its held pixels row after row (4 bytes each):
//            the length is exactly that much. The answer says the most memory the process
//            has held (its own high-water mark, in KiB; 0 where it cannot tell)
//
// The game takes none of it on trust: an unknown kind, a length that does not follow from
// the kind, a second estimate, a step of fewer than no units, an answer with a wrong mark,
// or a byte after the answer, and the picture is damaged. A step of more units than the
// estimate's ceiling leaves is held to that ceiling.
#pragma once

#include "pictures/budget.h"

#include <cstdint>

namespace loader {

enum class FrameKind : std::uint32_t { Read = 1, Planned = 2, Progress = 3, Answer = 4, Step = 5 };

struct Frame {
    std::uint32_t kind = 0;
    std::uint32_t length = 0;
};

struct PlannedFrame {
    std::int64_t work = 0;
    std::int32_t format = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t unused = 0;
};

// The mark names the layout: an answer laid out otherwise has another mark, and is refused.
struct Answer {
    char mark[8] = {'T', 'A', 'V', 'E', 'L', 'O', 'P', '3'};
    std::int32_t error = 0;
    std::int32_t fullWidth = 0, fullHeight = 0;
    std::int32_t heldWidth = 0, heldHeight = 0;
    std::int32_t hasAlpha = 0;
    std::int64_t peakKiB = 0;
};
// Nothing between its fields: its bytes are exactly what the fields say.
static_assert(sizeof(Answer) == 40);

// The decoding process reports its progress at most this often.
inline constexpr int kProgressEveryMs = 10;

// How long the game waits for a step of `units` announced ahead: as long as that much work
// takes at the slow pace the ceiling allows for, and never less than the pause without
// headway (stallMs()); at most the hard ceiling. The estimate's ceiling still holds over it.
int stepMs(std::int64_t units);

// Whether this process may open a file and a socket: true outside the decoding process, and
// false inside it, where both are refused. The planted fault "escape" tries both.
bool canOpenFileOrSocket();

// The address space the decoding process may map with `cap` bytes for its decoders
// (decoderCap()): the cap and room for its code, its libraries and their threads' stacks.
inline constexpr long long decoderAddressSpace(long long cap) { return cap + (96ll << 20); }

// The most threads a decoding process may hold, its first one included: the photo libraries
// need a few each. The kernel refuses one more than that (where the decoder has a user
// namespace of its own), and the game ends a decoder it finds holding more.
inline constexpr int kMostDecoderThreads = 16;

// However fast a decoder writes frames, the game takes no more than kFrameBurst of them and
// one a millisecond since it started: a decoder reports its headway at most every
// kProgressEveryMs, and a step only before a call of a whole pause's work or after a quiet
// time, so more than that is no honest decoder, and the picture is damaged.
inline constexpr int kFrameBurst = 64;
inline constexpr int kFramesPerMs = 1;

// How long a decoder may go without coming forward before it is ended, and the most it may
// take over any picture (both longer in a sanitized build, which runs several times slower).
inline constexpr int kStallMs = 2000;
inline constexpr int kHardCeilingMs = 20000;
int stallMs();
// How long a decoder may take in all, for `work` units of it (0: not known): far more than
// the work takes on a slow machine, and never more than hardCeilingMs().
int ceilingMs(std::int64_t work);
int hardCeilingMs();

}  // namespace loader
