#pragma once
// A reflectogram stored in the device becomes a document: the device's record is mapped into a
// reflectogram header, the samples before the probe pulse are trimmed to a tenth of those after
// it, and the device's signed samples become the unsigned samples a document holds.
#include "device/LinkRQ624Commands.h"
#include "documents/RGHeader.h"

#include <QByteArray>
#include <QString>

struct RGDocData;

// The most samples a device-loaded document holds: its buffer of 32768 bytes keeps N samples
// and the end mark after them.
inline constexpr int DeviceSampleCapacity = 32767;

// Whether a device entry can become a document: at least two samples, and the pulse edge
// inside the trace.
bool deviceEntryLoadable(int count, int edgeIndex);

// The samples kept around the pulse edge K of N samples: m = trunc((N - K) x 0.1) before the
// edge (50 when K < m), never more than K; N - K + m samples from K - m on.
struct EdgeTrim {
    int first = 0;   // index of the first kept sample
    int count = 0;   // samples kept
};
EdgeTrim trimAtPulseEdge(int count, int edgeIndex);   // needs deviceEntryLoadable

// The header of a device-loaded document (Count is the trimmed count).
TRGHeader headerFromDevice(const TRGDeviceHeader &device, const TCableInfo &cable, int trimmedCount);

// The document's samples: the kept stretch of the device's signed samples, each + 0x80
// (modulo 256), then the end mark 0x7F after them (trim.count + 1 bytes). Samples missing
// from `raw` read as 0.
QByteArray deviceSamplesToDocument(const QByteArray &raw, EdgeTrim trim);

// "%s - %i.tdr" of message 36 "Рефлектограмма" and the entry number.
QString deviceDocumentFileName(int entry);

// How far reading a notebook entry into a document's data came.
enum class NotebookEntryRead {
    Nothing,          // no header, or an entry that holds no trace a document can show: data untouched
    SamplesMissing,   // the header arrived and the data is filled, but samples are missing
    Whole,            // header and samples
};
// Reads notebook entry `entry` into the data of an empty document. The device searches its
// notebook for every request of the entry, so they get the notebook's time-out; the previous
// time-out is back afterwards, whatever the outcome. On the device's thread: the document's file
// name (deviceDocumentFileName) is given on the window's thread.
NotebookEntryRead readNotebookEntry(int entry, RGDocData &data);
// The message of a load that failed: the entry's name and the link's reason.
QString notebookEntryFailureText(int entry);
