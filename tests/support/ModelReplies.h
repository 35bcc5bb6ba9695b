#pragma once
// What the emulator sends for a request, from a model device of the same scenario: a reply
// delivered to a request is compared with what the device sent for that very request.
#include "support/EmulatorFixture.h"

#include "Rq624Device.h"

#include <QString>

#include <algorithm>
#include <string>

class ModelReplies
{
public:
    explicit ModelReplies(const std::string &scenario) : device_(model(scenario)) {}

    // Empty when the exchange of `block` delivered exactly what the device sent for it;
    // otherwise what it delivered and what the device sent.
    QString mismatch(const LinkExchange &exchange, const std::vector<std::uint8_t> &block)
    {
        const rq624emu::Bytes sent = device_.answer(block[0], rq624emu::Bytes(block.begin() + 1, block.end()));
        if (exchange.count == int(sent.size()) && std::equal(sent.begin(), sent.end(), exchange.buffer.begin()))
            return {};
        return QStringLiteral("delivered %1, the device sent %2 for it")
            .arg(hex(exchange.buffer.data(), std::size_t(std::max(exchange.count, 0))), hex(sent.data(), sent.size()));
    }

    // The bytes in hex, the first 24 of a longer run.
    static QString hex(const std::uint8_t *bytes, std::size_t n)
    {
        const QString shown = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(std::min<std::size_t>(n, 24))).toHex(' '));
        return n > 24 ? shown + QStringLiteral(" ... (%1 bytes)").arg(n) : shown;
    }

private:
    static rq624emu::Scenario model(const std::string &scenario)
    {
        std::string error;
        return rq624emu::parseScenario(scenario, error).value_or(rq624emu::Scenario::defaults());
    }

    rq624emu::Device device_;
};
