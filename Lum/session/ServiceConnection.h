// One connection to the messaging service, built for exactly one call.
//
// Every service call runs on a connection of its own: a TCP socket to the
// service address, a framed transport over it, a binary protocol over that and
// a LumServiceClient over the protocol. CServiceConnection builds the four,
// opens the transport, hands out the client for the one call, and closes and
// releases everything when it goes out of scope.
//
//   CServiceConnection conn;            // address and port from Lum.ini
//   conn.Open();                        // throws TTransportException
//   lum_thrift::StructOnlineResp reply;
//   conn.Client().MaintainOnline(reply, key, lum_thrift::UserStatus::UserStatusPC);
//   conn.Close();
//
// Every failure (refused connection, time-out, a call past its deadline, a
// reply cut short, a reply too large or malformed, or one that would build
// far more in memory than its size, an exception sent by the server, a reply
// without a result) reaches the caller as an exception derived from
// apache::thrift::TException.
#pragma once

#include "Lum/protocol/LumService.h"

#include <memory>
#include <string>

namespace apache { namespace thrift {
class TConfiguration;
namespace transport { class TSocket; class TTransport; }
namespace protocol { class TProtocol; }
}}  // namespace apache::thrift

// Time-outs of a service call, in milliseconds (0 waits forever).
struct ServiceTimeouts {
    // Connecting: the service is one address on the campus network, where a
    // connection is made in milliseconds; 5 s covers a slow network, and
    // without a limit a silently dropped connection attempt would hang the
    // worker for the system's TCP retry time (minutes).
    int connectMs = 5000;
    // Sending one request frame (a few hundred bytes): only a peer that stops
    // reading fills the socket buffer, so 5 s is ample.
    int sendMs = 5000;
    // Waiting for the next bytes of the reply: 10 s. A real reply, even one
    // with a thousand pending messages, comes back in well under a second.
    int recvMs = 10000;
    // The whole call, from connecting to the last byte of the reply: 30 s.
    // Each wait above is cut to what is left of it, so a service that sends
    // its reply a byte at a time (never silent long enough for the time-out
    // of one read) still ends the call, and its worker and socket, in time.
    // The heartbeat cuts it further to its own period (Workers.cpp).
    int callMs = 30000;
};

// Limits on what a reply may announce and build, so that a corrupted or
// hostile reply ends the call with an exception instead of a huge allocation.
struct ServiceLimits {
    // One reply is one frame. 16 MB is far above any real reply (a heartbeat
    // with a thousand messages is about 100 KB) and is the library's own
    // default frame limit; the message limit is the same, as a message is one
    // frame.
    int maxFrameBytes = 16 * 1024 * 1024;
    // No string can be longer than its frame; without this limit a string
    // length that runs past the end of the frame is allocated in full first.
    int maxStringBytes = 16 * 1024 * 1024;
    // Lists and maps are sized before their elements are read; 100,000
    // elements is far above any real list (friends, group members, pending
    // messages) and bounds that allocation to some tens of megabytes.
    int maxContainerElements = 100000;
    // What one reply may build in memory, counted as its lists, maps and
    // texts are created: a fixed allowance, which holds any real reply whole
    // (some 35,000 records), plus this many bytes for each byte of its frame.
    // Real records take up to twelve times their bytes when they carry only
    // an id (a member of 40 bytes is a record of 472); a reply of empty
    // records would build hundreds of times its size (one byte on the wire,
    // a whole record in memory) and is refused once it passes the bound: a
    // 16 MB frame never builds more than 16 MB + 10 x 16 MB.
    int decodedBytesPerFrameByte = 10;
    int decodedBytesAllowance = 16 * 1024 * 1024;
};

// Time-outs used by connections built without explicit ones. The defaults are
// the ones above; tests shorten them so that a silent server costs a second.
ServiceTimeouts GetServiceTimeouts();
void SetServiceTimeouts(const ServiceTimeouts& timeouts);

class CServiceConnection {
public:
    // The service address and port of Lum.ini beside the program, with the
    // current default time-outs, or with these.
    CServiceConnection();
    explicit CServiceConnection(const ServiceTimeouts& timeouts);
    CServiceConnection(const std::string& host, int port);
    CServiceConnection(const std::string& host, int port, const ServiceTimeouts& timeouts,
                       const ServiceLimits& limits = ServiceLimits());
    ~CServiceConnection();

    CServiceConnection(const CServiceConnection&) = delete;
    CServiceConnection& operator=(const CServiceConnection&) = delete;

    // Connects. Throws TTransportException when the service cannot be reached.
    void Open();
    // Closes the connection; harmless when it is not open.
    void Close();
    bool IsOpen() const;

    lum_thrift::LumServiceClient& Client() { return *m_client; }
    const std::shared_ptr<apache::thrift::transport::TTransport>& Transport() const { return m_transport; }

private:
    CServiceConnection(const struct EndpointConfig& config, const ServiceTimeouts& timeouts);

    std::shared_ptr<apache::thrift::transport::TSocket> m_socket;
    std::shared_ptr<apache::thrift::transport::TTransport> m_transport;
    std::shared_ptr<apache::thrift::protocol::TProtocol> m_protocol;
    std::unique_ptr<lum_thrift::LumServiceClient> m_client;
};

// The binary protocol over a framed transport, with the limits above applied
// to both (what a reply may build included); exposed so that a request can be
// encoded into, and a reply read from, a memory buffer exactly as a
// connection does.
std::shared_ptr<apache::thrift::protocol::TProtocol> MakeServiceProtocol(
    const std::shared_ptr<apache::thrift::transport::TTransport>& framed, const ServiceLimits& limits);
std::shared_ptr<apache::thrift::TConfiguration> MakeServiceConfiguration(const ServiceLimits& limits);
