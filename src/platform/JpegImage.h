#pragma once
// Pictures stored as JPEG, decoded with libjpeg (the report forms keep theirs that way).
#include <QByteArrayView>
#include <QImage>

// Decodes JPEG bytes (greyscale or colour) into an RGB32 picture. Bytes that are no JPEG, or a
// truncated or garbled one, give a null picture; nothing is shown and nothing is thrown.
QImage decodeJpeg(QByteArrayView bytes);
