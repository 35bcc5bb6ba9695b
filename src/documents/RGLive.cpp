/*
 * Reads the device's frame memory block by block and turns each completed frame into aligned
 * samples. The block counter in RGLiveFrame persists across ticks, and so does the alignment edge
 * across frames. readLiveBlocks does one tick's reading and endLiveBlocks closes it.
 * liveSamplesFromFrame converts the frame in the buffer once a frame is complete.
 */
#include "documents/RGLive.h"

#include <algorithm>

int liveFrameLength(int count)
{
    return count + LiveFrameExtra;
}

int liveBlocksPerTick(int frameLength)
{
    return std::max(1, frameLength / LiveBlockSize);
}

int liveInitialBlockLimit(int count)
{
    // Example: N = 1000 gives a limit of 8 blocks.
    return count / 125;
}

void RGLiveFrame::sizeFor(int frameLength)
{
    // The extra block lets the last whole 500-byte read start below F and run past it. For F =
    // 1150, the read at 1000 fills bytes up to 1499 of a 1650-byte buffer.
    const std::size_t needed = std::size_t(std::max(frameLength, 0)) + LiveBlockSize;
    if (raw.size() < needed)
        raw.resize(needed, std::uint8_t(LiveBaseline));
    if (blockCounter < 0 || blockCounter * LiveBlockSize >= frameLength)
        blockCounter = 0;
}

bool readLiveBlocks(RGLiveFrame &frame, int frameLength, const LiveMemoryRead &read, const LiveBlockHooks &hooks)
{
    frame.sizeFor(frameLength);
    const int blocks = liveBlocksPerTick(frameLength);
    bool completed = false;
    for (int k = 0; k < blocks; ++k) {
        // goOn is asked only between blocks, so each tick reads at least one block; leaving here
        // keeps the counter and counts as success.
        if (k > 0 && hooks.goOn && !hooks.goOn())
            return true;
        const int address = frame.blockCounter * LiveBlockSize;
        if (!read(std::uint16_t(address), LiveBlockSize, frame.raw.data() + address))
            return false;
        ++frame.blockCounter;
        // Example, F = 1150, two blocks per tick: tick 1 reads blocks 0 and 1 (counter 2), then
        // the tail read below fetches 150 bytes at 1000 and completes the frame. Tick 2 reads
        // block 2 to 1500, which completes the frame and resets the counter, then reads block 0.
        if (frame.blockCounter * LiveBlockSize >= frameLength) {
            if (hooks.frameComplete)
                hooks.frameComplete();
            frame.blockCounter = 0;
            completed = true;
        }
        if (blocks > 3 && hooks.blockRead)
            hooks.blockRead(frame.blockCounter * LiveBlockSize);
    }
    const int address = frame.blockCounter * LiveBlockSize;
    // The tail read completes the frame without moving the counter, so the next tick reads that
    // part again as a whole block.
    if (!completed && address < frameLength) {
        if (hooks.goOn && !hooks.goOn())
            return true;
        if (!read(std::uint16_t(address), std::uint16_t(frameLength - address), frame.raw.data() + address))
            return false;
        if (hooks.frameComplete)
            hooks.frameComplete();
    }
    return true;
}

void endLiveBlocks(RGLiveFrame &frame)
{
    if (frame.blockCounter >= frame.blockLimit)
        frame.blockCounter = 0;
}

QByteArray liveSamplesFromFrame(RGLiveFrame &frame, int frameLength, int count)
{
    const int length = std::min<int>(frameLength, int(frame.raw.size()));
    QByteArray converted(length, '\0');
    for (int i = 0; i < length; ++i)
        converted[i] = char(std::uint8_t(frame.raw[std::size_t(i)] + 0x80));
    // The edge is searched for only while it is 0, so the first frame's edge holds for every later
    // frame; a frame without a rise leaves it 0 and the next frame tries again.
    if (frame.alignmentEdge == 0) {
        for (int i = 1; i + 1 < length; ++i) {
            if (int(std::uint8_t(converted[i + 1])) - int(std::uint8_t(converted[i])) > 5) {
                frame.alignmentEdge = i;
                break;
            }
        }
    }
    // Example: edge 37 gives start 27, so converted[37] lands on sample 10; an edge below 10 gives
    // start 0.
    const int start = std::max(frame.alignmentEdge - LiveEdgeSample, 0);
    QByteArray samples(std::max(frameLength, count), LiveBaseline);
    // When start is at or past the converted bytes, nothing is copied and the samples stay at the
    // baseline.
    const int available = std::max(0, std::min(count, length - start));
    std::copy_n(converted.constData() + start, available, samples.data());
    // Past the N aligned samples the frame goes on where it has bytes left.
    for (int i = count; i < int(samples.size()) && start + i < length; ++i)
        samples[i] = converted[start + i];
    return samples;
}
