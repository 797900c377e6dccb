#pragma once

#include "coresocket.h"
#include "corewire.h"
#include "framedecoder.h"

#include <QHash>
#include <QLocalSocket>
#include <QTest>

#include <optional>

// Compares two JSON values (or values a JSON value can be made from) by
// their compact text, which is also what a failure prints.
#define QCOMPARE_JSON(actual, expected) \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))

// A bare client of the core channel for tests: sends calls, collects answers
// and events as they arrive.
class WireClient
{
public:
    static constexpr int kIoWaitMs = 5000; // for socket I/O only; protocol time runs on the fake clock

    WireClient()
    {
        QObject::connect(&m_socket, &QLocalSocket::readyRead, &m_socket, [this] {
            m_decoder.feed(m_socket.readAll());
            while (auto m = m_decoder.next()) {
                using Kind = CoreWire::Message::Kind;
                if (m->kind == Kind::Event || m->kind == Kind::StreamError || m->kind == Kind::StreamEnd)
                    m_events << *m;
                else
                    m_answers.insert(m->id, *m);
            }
        });
    }

    // Connects as the client does: the server must run as this user.
    bool connectTo(const QString &path)
    {
        m_socket.connectToServer(path);
        return m_socket.waitForConnected(kIoWaitMs) && CoreSocket::acceptServer(m_socket);
    }

    quint64 call(const QString &method, Json args = Json::object(),
                 const QString &channel = QString::fromLatin1(CoreWire::CallChannel))
    {
        const quint64 id = m_nextId++;
        sendRaw(CoreWire::encode(CoreWire::Message::call(id, channel, method, std::move(args))));
        return id;
    }

    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    bool hasAnswer(quint64 id) const { return m_answers.contains(id); }

    // The answer to `id`, waiting for the socket to deliver it.
    std::optional<CoreWire::Message> answer(quint64 id)
    {
        if (!QTest::qWaitFor([&] { return m_answers.contains(id); }, kIoWaitMs))
            return std::nullopt;
        return m_answers.value(id);
    }

    // A call's outcome in one JSON value: the result's value, or
    // {"error": code} for an error, or the text "no answer".
    Json outcome(quint64 id)
    {
        const auto m = answer(id);
        if (!m)
            return "no answer";
        if (m->kind == CoreWire::Message::Kind::Error)
            return Json{{"error", m->code.toStdString()}};
        return m->value;
    }

    Json callAndWait(const QString &method, Json args = Json::object())
    {
        return outcome(call(method, std::move(args)));
    }

    // The status texts of the status events received so far.
    QStringList statuses() const
    {
        QStringList out;
        for (const auto &e : m_events) {
            if (e.value.is_object() && e.value.value("type", "") == "status")
                out << QString::fromStdString(e.value.value("data", ""));
        }
        return out;
    }
    bool waitForStatuses(int count)
    {
        return QTest::qWaitFor([&] { return statuses().size() >= count; }, kIoWaitMs);
    }

    // Everything the status stream brought, in order: a status event as its
    // text, another event as "event", an error as "error:" + its code, the
    // end as "end".
    QStringList stream() const
    {
        QStringList out;
        for (const auto &e : m_events) {
            switch (e.kind) {
            case CoreWire::Message::Kind::StreamError:
                out << QStringLiteral("error:") + e.code;
                break;
            case CoreWire::Message::Kind::StreamEnd:
                out << QStringLiteral("end");
                break;
            default:
                if (e.value.is_object() && e.value.value("type", "") == "status" && e.value.value("data", Json()).is_string())
                    out << QString::fromStdString(e.value.at("data").get<std::string>());
                else
                    out << QStringLiteral("event");
            }
        }
        return out;
    }
    bool waitForStream(int count)
    {
        return QTest::qWaitFor([&] { return stream().size() >= count; }, kIoWaitMs);
    }

    bool waitForDisconnect()
    {
        return QTest::qWaitFor([&] { return m_socket.state() == QLocalSocket::UnconnectedState; }, kIoWaitMs);
    }

    QLocalSocket &socket() { return m_socket; }

private:
    QLocalSocket m_socket;
    CoreWire::FrameDecoder m_decoder;
    QHash<quint64, CoreWire::Message> m_answers;
    QList<CoreWire::Message> m_events;
    quint64 m_nextId = 1;
};
