#pragma once

#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

namespace korvex::davtest {

// A loopback address book that takes only HTTP Digest logins (RFC 7616, MD5, qop=auth), as sabre/dav's
// Digest backend and some hosted servers do: every request without a valid Digest answer gets a 401
// with the challenge. One request per connection; PROPFIND and REPORT get an empty address book.
class DigestServer {
public:
    DigestServer(std::string user, std::string password)
        : m_user(std::move(user)), m_password(std::move(password)),
          m_listener([this](int connection) { serve(connection); }) {}

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_listener.port()) + "/book/"; }
    // Requests that carried a Basic login: a password sent readable.
    int basicLogins() const { return m_basic.load(); }

private:
    static constexpr const char* kRealm = "Korvex Digest";
    static constexpr const char* kNonce = "5f1a9c0b7e";

    static std::string md5(const std::string& text) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
        std::string hex;
        char byte[3];
        for (unsigned int i = 0; i < length; ++i) {
            std::snprintf(byte, sizeof byte, "%02x", digest[i]);
            hex += byte;
        }
        return hex;
    }

    // The fields of a Digest Authorization header: name="value" or name=value, comma separated.
    static std::map<std::string, std::string> fields(const std::string& header) {
        std::map<std::string, std::string> result;
        std::size_t at = header.find(' ');
        while (at != std::string::npos && at < header.size()) {
            const std::size_t equals = header.find('=', at);
            if (equals == std::string::npos) {
                break;
            }
            std::string name = header.substr(at, equals - at);
            name.erase(0, name.find_first_not_of(" ,"));
            std::string value;
            std::size_t next = equals + 1;
            if (next < header.size() && header[next] == '"') {
                const std::size_t close = header.find('"', next + 1);
                value = header.substr(next + 1, close - next - 1);
                next = close + 1;
            } else {
                const std::size_t comma = header.find(',', next);
                value = header.substr(next, comma == std::string::npos ? std::string::npos : comma - next);
                next = comma;
            }
            result[name] = value;
            at = next;
        }
        return result;
    }

    bool authorised(const std::string& method, const std::string& header) const {
        if (header.rfind("Digest ", 0) != 0) {
            return false;
        }
        auto f = fields(header);
        const std::string ha1 = md5(m_user + ":" + kRealm + ":" + m_password);
        const std::string ha2 = md5(method + ":" + f["uri"]);
        const std::string expected =
            md5(ha1 + ":" + f["nonce"] + ":" + f["nc"] + ":" + f["cnonce"] + ":" + f["qop"] + ":" + ha2);
        return f["username"] == m_user && f["realm"] == kRealm && f["nonce"] == kNonce && f["response"] == expected;
    }

    void serve(int connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t headEnd = request.find("\r\n\r\n") + 4;
        std::size_t bodyLength = 0;
        std::string authorization;
        std::size_t line = request.find("\r\n") + 2;
        while (line < headEnd - 2) {
            const std::size_t end = request.find("\r\n", line);
            const std::string header = request.substr(line, end - line);
            const std::size_t colon = header.find(':');
            std::string name = header.substr(0, colon);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            const std::string value = colon == std::string::npos ? "" : header.substr(colon + 2);
            if (name == "content-length") {
                bodyLength = std::stoul(value);
            } else if (name == "authorization") {
                authorization = value;
            }
            line = end + 2;
        }
        while (request.size() < headEnd + bodyLength) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string method = request.substr(0, request.find(' '));
        if (authorization.rfind("Basic ", 0) == 0) {
            ++m_basic;
        }
        std::string response;
        if (!authorised(method, authorization)) {
            response = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"" + std::string(kRealm) +
                       "\", qop=\"auth\", nonce=\"" + kNonce +
                       "\", algorithm=MD5\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            const std::string body =
                method == "PROPFIND"
                    ? "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
                      "xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:response><d:href>/book/</d:href><d:propstat>"
                      "<d:prop><d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>"
                      "<d:displayname>Digest</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                      "</d:propstat></d:response></d:multistatus>"
                    : "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"></d:multistatus>";
            response = "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }
        ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
    }

    std::string m_user;
    std::string m_password;
    std::atomic<int> m_basic{0};
    LoopbackListener m_listener; // last: stopped before what it serves with goes
};

} // namespace korvex::davtest
