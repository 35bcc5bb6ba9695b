#pragma once
// The live trace of the control-mode document: each tick reads the device's frame memory in
// 500-byte blocks (command 0x04). The blocks roll on from tick to tick: a frame completes when
// the block counter passes the frame's end, and reading carries on from its start within the
// same tick. A completed frame is converted from the device's signed form and aligned so that
// the probe pulse's rising edge lands on sample 10.
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int LiveBlockSize = 500;
inline constexpr int LiveFrameExtra = 150;   // the frame holds N + 150 bytes
inline constexpr int LiveEdgeSample = 10;    // where the pulse edge is shown
inline constexpr char LiveBaseline = 0x7F;

// The frame length F for N samples.
int liveFrameLength(int count);
// Blocks read per tick: F / 500, at least 1.
int liveBlocksPerTick(int frameLength);
// The block limit after the live setup: N / 125.
int liveInitialBlockLimit(int count);

struct RGLiveFrame {
    std::vector<std::uint8_t> raw;   // the raw frame as read from the device's memory
    int blockCounter = 0;            // the next 500-byte block to read
    int blockLimit = 0;              // the counter returns to 0 on reaching it
    int alignmentEdge = 0;           // the pulse edge found in the first frame; 0: not yet

    // Sizes the buffer for a frame of F bytes and one block beyond it, and starts the blocks
    // over when a shorter frame leaves the counter past its end.
    void sizeFor(int frameLength);
};

// Reads `length` bytes of device memory from `address` into the destination.
using LiveMemoryRead = std::function<bool(std::uint16_t address, std::uint16_t length, std::uint8_t *destination)>;

struct LiveBlockHooks {
    std::function<void()> frameComplete;        // the frame in `raw` is complete: process it now
    std::function<void(int bytes)> blockRead;   // after each block of a frame of more than 3 blocks
    std::function<bool()> goOn;                 // before each block after the first: false leaves the tick
};

// One tick's reading: up to F / 500 blocks from the counter on; when none of them completed
// a frame, the rest of the frame in one read. False as soon as a read fails. A tick left
// between two blocks (goOn) keeps the counter where it got to and is not a failure.
bool readLiveBlocks(RGLiveFrame &frame, int frameLength, const LiveMemoryRead &read, const LiveBlockHooks &hooks);
// The end of a tick's reading: the counter returns to 0 at the block limit.
void endLiveBlocks(RGLiveFrame &frame);

// The samples of a completed frame: every byte + 0x80; the alignment edge (the first i >= 1
// with a rise of more than 5 to the next sample) is looked for while it is 0; then the N
// samples from edge - 10 on (not before the frame's start). The result holds F samples;
// where the frame ends before them, the baseline 0x7F.
QByteArray liveSamplesFromFrame(RGLiveFrame &frame, int frameLength, int count);
