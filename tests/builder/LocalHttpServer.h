/*
 * Listens on a loopback port that the system picks and answers from a table of paths that a test
 * may change while the server runs. An accepting thread hands each connection to a thread of its
 * own, which reads one request head, looks up the path, turns a matching conditional request into
 * a 304, records the request and then sends the reply in the way its fault asks. The table, the
 * request log and the list of threads share one mutex, which is not held while a reply is sent.
 * Waits are cut into polls of 20 ms so that the stop flag set by the destructor is soon noticed.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: serves files from a table, answers
// conditional requests, and on demand redirects, closes a connection in the middle of a body or
// stalls. One thread per connection; every connection is closed after its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testserver {

// CloseMidBody and Stall send the head and half the body; Silent sends nothing at all. Trickle sends
// the head, then the body a byte every 100 ms; SlowHead the status line, then a header line every
// 100 ms for ever; Flood the head, then the body over and over until the client goes.
enum class TFault { None, CloseMidBody, Stall, Silent, Trickle, SlowHead, Flood };

struct TResponse {
    int Status = 200;
    std::string Body;
    std::string ETag;         // sent, and compared with If-None-Match
    std::string LastModified; // sent, and compared with If-Modified-Since
    std::string Location;     // for a redirect status
    TFault Fault = TFault::None;
    std::string Length;       // the Content-Length sent instead of the body's; "none" sends none
};

inline TResponse File(std::string body, std::string etag = "", std::string lastModified = "") {
    TResponse response;
    response.Body = std::move(body);
    response.ETag = std::move(etag);
    response.LastModified = std::move(lastModified);
    return response;
}
inline TResponse Status(int status, std::string body = "") {
    TResponse response;
    response.Status = status;
    response.Body = std::move(body);
    return response;
}
inline TResponse Redirect(int status, std::string location) {
    TResponse response;
    response.Status = status;
    response.Location = std::move(location);
    return response;
}
inline TResponse Faulty(std::string body, TFault fault) {
    TResponse response = File(std::move(body));
    response.Fault = fault;
    return response;
}

struct TRequest {
    std::string Path;
    std::map<std::string, std::string> Headers; // names in lower case
    int Status = 0;                             // what the server answered
};

class TLocalHttpServer {
public:
    // The port in address stays 0, which makes bind choose a free one, and getsockname then reads
    // back which it was. The socket already listens when the constructor returns, so a client may
    // connect at once.
    TLocalHttpServer() {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListener, 16) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        FPort = ntohs(address.sin_port);
        // Started last, because the loop uses the listener, and the connections it accepts use the
        // other members.
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }
    // The order matters: the acceptor is joined first, so no connection can be added after the
    // list is taken and nobody polls the listener when it is closed.
    ~TLocalHttpServer() {
        FStop = true;
        FAcceptor.join();
        ::close(FListener);
        std::vector<std::thread> connections;
        {
            const std::lock_guard lock(FMutex);
            connections.swap(FConnections);
        }
        // Joined without the mutex, since a connection thread may still need it in Answer before
        // it can end.
        for (std::thread& connection : connections)
            connection.join();
    }
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    // The path needs its leading slash, as it is put straight after the port and must equal the
    // key given to Serve.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

    // Replaces what the path answered before. A request that has already copied its response still
    // gets the old one.
    void Serve(const std::string& path, TResponse response) {
        const std::lock_guard lock(FMutex);
        FRoutes[path] = std::move(response);
    }
    // From here on the path is answered with 404, like one that was never served.
    void Remove(const std::string& path) {
        const std::lock_guard lock(FMutex);
        FRoutes.erase(path);
    }
    // Returns a copy, so a test can walk through it while connection threads append. A request is
    // logged before its reply is sent, so a client that has received any byte of an answer finds
    // its request here.
    std::vector<TRequest> Requests() const {
        const std::lock_guard lock(FMutex);
        return FRequests;
    }
    void ClearRequests() {
        const std::lock_guard lock(FMutex);
        FRequests.clear();
    }

private:
    void AcceptLoop() {
        while (!FStop) {
            pollfd waiting{FListener, POLLIN, 0};
            // A timeout or a failed poll only leads back to the check of FStop.
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Ended threads stay in the list until the destructor joins them; the list only grows
            // while the server runs.
            const std::lock_guard lock(FMutex);
            FConnections.emplace_back([this, client] {
                Answer(client);
                ::close(client);
            });
        }
    }

    // Reads up to the blank line that ends the request head; false when the client went away.
    bool ReadHead(int client, std::string& head) {
        char buffer[4096];
        // The whole head is searched again after each read, so a blank line split between two
        // reads is still found.
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd waiting{client, POLLIN, 0};
            if (FStop)
                return false;
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            // Zero means that the client closed its side, a negative count that the read failed;
            // neither can complete the head.
            if (got <= 0)
                return false;
            head.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    // Takes the path from between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6,
    // so two characters from position 4 give "/a". The method is not kept.
    static TRequest ParseHead(const std::string& head) {
        TRequest request;
        const size_t firstSpace = head.find(' ');
        request.Path = head.substr(firstSpace + 1, head.find(' ', firstSpace + 1) - firstSpace - 1);
        size_t at = head.find("\r\n") + 2;
        // On the blank line that ends the head, end equals at, which stops the loop before any
        // bytes that follow it.
        for (size_t end; (end = head.find("\r\n", at)) != std::string::npos && end > at; at = end + 2) {
            const std::string line = head.substr(at, end - at);
            const size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            // Header names are case-insensitive in HTTP; Matches and Answer look them up in lower
            // case.
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.Headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        return request;
    }

    // The header name must be given in lower case. An empty value never matches, so a response
    // without an ETag or date is not turned into a 304 by that field.
    static bool Matches(const TRequest& request, const char* header, const std::string& value) {
        const auto found = request.Headers.find(header);
        return !value.empty() && found != request.Headers.end() && found->second == value;
    }

    // False when the client went away.
    static bool Send(int client, const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
            // connection an error result here instead of a SIGPIPE that would end the test
            // process.
            const ssize_t count = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<size_t>(count);
        }
        return true;
    }

    // Waits ms milliseconds; false when the client went away or the server stops.
    bool Wait(int client, int ms) {
        char buffer[256];
        // Counts 20 ms for each turn, so 100 ms is five polls. Bytes arriving from the client end
        // a poll early and shorten the wait.
        for (int waited = 0; waited < ms; waited += 20) {
            if (FStop)
                return false;
            pollfd waiting{client, POLLIN, 0};
            // A closed connection also counts as readable, and recv then returns 0; bytes that do
            // arrive are thrown away.
            if (::poll(&waiting, 1, 20) > 0 && ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
                return false;
        }
        return true;
    }

    // Holds the connection open without sending, until the client gives up or the server stops.
    void Stall(int client) {
        char buffer[256];
        while (!FStop) {
            pollfd waiting{client, POLLIN, 0};
            // Reads and drops what the client sends, because unread bytes would keep the socket
            // readable and hide the close being waited for.
            if (::poll(&waiting, 1, 20) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0)
                return;
        }
    }

    // Serves one request and returns; the caller closes the socket, whichever way this ends. A
    // client that leaves before its head is complete is neither answered nor logged.
    void Answer(int client) {
        std::string head;
        if (!ReadHead(client, head))
            return;
        TRequest request = ParseHead(head);
        TResponse response;
        {
            // The response is copied under the lock, so a slow reply does not block the other
            // threads, and the change to a 304 below leaves the table as it was.
            const std::lock_guard lock(FMutex);
            const auto found = FRoutes.find(request.Path);
            response = found != FRoutes.end() ? found->second : Status(404, "not found\n");
        }
        // If-None-Match takes precedence: the date is looked at only when that header is absent.
        // Both are compared as equal text, so a later date does not match.
        if (response.Status == 200 && (Matches(request, "if-none-match", response.ETag) ||
                                       (!request.Headers.contains("if-none-match") &&
                                        Matches(request, "if-modified-since", response.LastModified)))) {
            response.Status = 304;
            response.Body.clear();
        }
        // Set after the check above, so the log shows 304 where the table holds 200.
        request.Status = response.Status;
        {
            const std::lock_guard lock(FMutex);
            FRequests.push_back(request);
        }
        std::string reply = "HTTP/1.1 " + std::to_string(response.Status) + " Answer\r\n";
        if (!response.ETag.empty())
            reply += "ETag: " + response.ETag + "\r\n";
        if (!response.LastModified.empty())
            reply += "Last-Modified: " + response.LastModified + "\r\n";
        if (!response.Location.empty())
            reply += "Location: " + response.Location + "\r\n";
        // The length is that of the whole body even when a fault sends less, which lets the client
        // notice the cut.
        if (response.Status != 304 && response.Length != "none")
            reply += "Content-Length: " + (response.Length.empty() ? std::to_string(response.Body.size()) : response.Length) +
                     "\r\n";
        reply += "Connection: close\r\n\r\n";
        switch (response.Fault) {
        case TFault::None:
            Send(client, reply + response.Body);
            break;
        case TFault::CloseMidBody:
            // A body of 10 bytes sends 5 under a Content-Length of 10, and then the connection
            // closes.
            Send(client, reply + response.Body.substr(0, response.Body.size() / 2));
            break;
        case TFault::Stall:
            Send(client, reply + response.Body.substr(0, response.Body.size() / 2));
            Stall(client);
            break;
        case TFault::Silent:
            Stall(client);
            break;
        case TFault::Trickle:
            Send(client, reply);
            // The wait comes before each byte, so a body of 10 bytes takes about a second, and a
            // client that leaves ends the loop.
            for (size_t i = 0; i < response.Body.size() && Wait(client, 100); ++i)
                Send(client, response.Body.substr(i, 1));
            break;
        case TFault::SlowHead:
            // The prepared reply is not used: the status is 200 whatever the table says, and the
            // blank line that would end the head never comes.
            Send(client, "HTTP/1.1 200 Answer\r\n");
            for (int i = 0; Wait(client, 100); ++i)
                Send(client, "X-Line-" + std::to_string(i) + ": 1\r\n");
            break;
        case TFault::Flood:
            Send(client, reply);
            // Runs past the announced length. Send returning false, once the client has closed, is
            // what ends it before the server stops.
            while (!FStop && Send(client, response.Body)) {
            }
            break;
        }
    }

    int FListener = -1;
    uint16_t FPort = 0;
    // Atomic because the acceptor and the connection threads read it without taking the mutex.
    std::atomic<bool> FStop{false};
    std::thread FAcceptor;
    // Guards the three containers below; mutable so that the const Requests can lock it.
    mutable std::mutex FMutex;
    std::map<std::string, TResponse> FRoutes;
    std::vector<TRequest> FRequests;
    std::vector<std::thread> FConnections;
};

} // namespace testserver
