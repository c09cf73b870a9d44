#include "Lum/session/ServiceConnection.h"

#include "platform/config.h"

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>
#include <thrift/transport/TVirtualTransport.h>

#include <chrono>
#include <mutex>

using apache::thrift::TConfiguration;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TProtocol;
using apache::thrift::transport::TFramedTransport;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;
using apache::thrift::transport::TVirtualTransport;

namespace {

std::mutex g_timeoutsLock;
ServiceTimeouts g_timeouts;

// ---------------------------------------------------------------- the call's deadline

// The socket under one deadline for the whole call: every wait (connecting,
// sending, each read of the reply) lasts at most the socket's own time-out
// and at most what is left of the call, and a wait that would start after
// the deadline ends the call. A service that sends its reply a byte now and
// then is never silent long enough for the time-out of one read, and would
// otherwise keep the call, its worker and its socket for ever.
class CDeadlineTransport : public TVirtualTransport<CDeadlineTransport> {
public:
    CDeadlineTransport(std::shared_ptr<TSocket> socket, const ServiceTimeouts& timeouts)
        : TVirtualTransport(socket->getConfiguration()), m_socket(std::move(socket)), m_timeouts(timeouts)
    {
    }

    bool isOpen() const override { return m_socket->isOpen(); }
    bool peek() override { return m_socket->peek(); }
    // The call's time starts with the connection.
    void open() override
    {
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeouts.callMs);
        m_socket->setConnTimeout(Wait(m_timeouts.connectMs));
        m_socket->open();
    }
    void close() override { m_socket->close(); }
    void flush() override { m_socket->flush(); }

    uint32_t read(uint8_t* buf, uint32_t len)
    {
        m_socket->setRecvTimeout(Wait(m_timeouts.recvMs));
        return m_socket->read(buf, len);
    }
    void write(const uint8_t* buf, uint32_t len)
    {
        m_socket->setSendTimeout(Wait(m_timeouts.sendMs));
        m_socket->write(buf, len);
    }

private:
    // How long the next wait may last: the socket's own time-out (0: none),
    // cut to what is left of the call.
    int Wait(int ownMs) const
    {
        if (m_timeouts.callMs <= 0) return ownMs;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            throw TTransportException(TTransportException::TIMED_OUT,
                                      "the call took longer than " + std::to_string(m_timeouts.callMs) + " ms");
        return ownMs > 0 && ownMs < left ? ownMs : static_cast<int>(left);
    }

    std::shared_ptr<TSocket> m_socket;
    const ServiceTimeouts m_timeouts;
    std::chrono::steady_clock::time_point m_deadline;
};

}  // namespace

ServiceTimeouts GetServiceTimeouts()
{
    std::lock_guard<std::mutex> lock(g_timeoutsLock);
    return g_timeouts;
}

void SetServiceTimeouts(const ServiceTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(g_timeoutsLock);
    g_timeouts = timeouts;
}

std::shared_ptr<TConfiguration> MakeServiceConfiguration(const ServiceLimits& limits)
{
    return std::make_shared<TConfiguration>(limits.maxFrameBytes, limits.maxFrameBytes);
}

std::shared_ptr<TProtocol> MakeServiceProtocol(const std::shared_ptr<TTransport>& framed,
                                               const ServiceLimits& limits)
{
    // Strict writing (versioned message header), lenient reading (both header
    // forms accepted), with the size limits.
    return std::make_shared<TBinaryProtocol>(framed, limits.maxStringBytes, limits.maxContainerElements,
                                             /*strict_read=*/false, /*strict_write=*/true);
}

CServiceConnection::CServiceConnection() : CServiceConnection(GetEndpointConfig(), GetServiceTimeouts()) {}

CServiceConnection::CServiceConnection(const ServiceTimeouts& timeouts)
    : CServiceConnection(GetEndpointConfig(), timeouts)
{
}

CServiceConnection::CServiceConnection(const EndpointConfig& config, const ServiceTimeouts& timeouts)
    : CServiceConnection(config.serviceHost.GetString(), config.servicePort, timeouts)
{
}

CServiceConnection::CServiceConnection(const std::string& host, int port)
    : CServiceConnection(host, port, GetServiceTimeouts())
{
}

CServiceConnection::CServiceConnection(const std::string& host, int port, const ServiceTimeouts& timeouts,
                                       const ServiceLimits& limits)
{
    std::shared_ptr<TConfiguration> config = MakeServiceConfiguration(limits);
    m_socket = std::make_shared<TSocket>(host, port, config);
    // The socket's time-outs are set before each wait, cut to the call's deadline.
    auto timed = std::make_shared<CDeadlineTransport>(m_socket, timeouts);
    m_transport = std::make_shared<TFramedTransport>(timed, config);
    m_protocol = MakeServiceProtocol(m_transport, limits);
    m_client = std::make_unique<lum_thrift::LumServiceClient>(m_protocol);
}

CServiceConnection::~CServiceConnection()
{
    // Release in the reverse order of construction; the client never closes
    // the transport itself.
    try {
        Close();
    } catch (...) {
        // Closing a broken connection may fail; there is nothing left to do.
    }
    m_client.reset();
    m_protocol.reset();
    m_transport.reset();
    m_socket.reset();
}

void CServiceConnection::Open()
{
    m_transport->open();
}

void CServiceConnection::Close()
{
    if (m_transport && m_transport->isOpen()) m_transport->close();
}

bool CServiceConnection::IsOpen() const
{
    return m_transport && m_transport->isOpen();
}
