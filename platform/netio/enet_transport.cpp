/*
 * Multiplayer sessions over ENet, where one copy of the game hosts and the others join it as
 * players, and every payload between players is relayed through the host. Discovery sends a UDP
 * query by broadcast or to a named host; the host's intercept hook answers it from the session
 * port before ENet sees the datagram. A new connection stays a stranger, under time and count
 * limits, until its hello is accepted; the host then assigns an id, welcomes it with the current
 * roster, and tells the others with add and remove messages. Service, driven by Receive,
 * RemotePlayers and the waits, turns ENet events into roster changes and inbox entries, which
 * Receive hands out oldest first. Calls go Open, then CreateSession or FindSessions and
 * JoinSession, then CreatePlayer before Send.
 */
#include "platform/netio/enet_transport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "net/net_wire.h"
#include "platform/netio/net_codec.h"
#include "platform/netio/net_env.h"

namespace kestrin {

namespace {

// Control messages between the host and the players (first byte of every ENet packet).
enum : uint8_t {
    kHello = 1,   // player -> host: application guid, player name
    kWelcome = 2, // host -> player: the player's id, then the players already there
    kRefused = 3, // host -> player: wrong game or the session is full
    kAdd = 4,     // host -> players: a player joined (id, name)
    kRemove = 5,  // host -> players: a player left (id)
    kData = 6,    // player -> host: receiver id, payload
    kDeliver = 7, // host -> player: sender id, payload
};

constexpr uint8_t kQueryMagic[4] = {'K', 'S', 'N', 'Q'};
constexpr uint8_t kReplyMagic[4] = {'K', 'S', 'N', 'R'};
// Guaranteed packets are sent reliable on channel 0; the others are unsequenced on channel 1, so a
// late loose packet cannot hold back reliable ones.
constexpr uint8_t kChannelReliable = 0;
constexpr uint8_t kChannelLoose = 1;
// Inbox cap in messages; Deliver drops the oldest once this many are waiting.
constexpr size_t kInboxLimit = 1 << 16;
// Unread messages kept at most, in bytes; beyond it the oldest go (and are counted), so a
// flooding peer cannot make the host hold gigabytes.
constexpr size_t kInboxByteLimit = size_t(32) << 20;
// A connection that has not said a valid hello within this time is dropped; at most this many
// such connections are kept at once, and at most a few from one address, so idle strangers
// cannot fill the slots real players need (the host keeps that many slots spare).
constexpr int32_t kHelloTimeoutMs = 3000; // KESTRIN_NET_HELLO_TIMEOUT overrides it (tests)
// CreateSession adds this many peers to the player slots, so strangers awaiting their hello do not
// use up the slots meant for players.
constexpr size_t kMaxStrangers = 16;
constexpr size_t kMaxStrangersPerAddress = 4;
// Receive looks at the socket at most once per this interval while the inbox is empty.
constexpr auto kPollInterval = std::chrono::microseconds(50);

// Initialises ENet on first use only; the function-local static keeps the result, so a failed
// initialisation is never retried and every later Open fails.
bool EnetReady() {
    static const bool ready = enet_initialize() == 0;
    return ready;
}

// Whole milliseconds since start, cut to 32 bits; callers compare it against time-outs of at most
// a few minutes.
uint32_t ElapsedMs(std::chrono::steady_clock::time_point start) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

class EnetProvider;
// Lets the static Intercept callback find the provider that owns a host; CreateSession adds the
// entry and DropHost removes it before the host is destroyed.
std::map<ENetHost*, EnetProvider*>& Hosts() {
    static std::map<ENetHost*, EnetProvider*> hosts;
    return hosts;
}

// A roster entry; on the host each entry carries the peer that reaches that player, while on a
// joined copy the peer stays null and the roster includes the host itself.
struct Player {
    uint32_t id = 0;
    std::string name;
    ENetPeer* peer = nullptr; // the host's link to a remote player
};

class EnetProvider final : public NetProvider {
public:
    ~EnetProvider() override { CloseSession(); }

    // Only checks that a named host resolves; the name is resolved again by FindSessions, and an
    // empty name means discovery by broadcast.
    bool Open(const NetAddress& address) override {
        if (!EnetReady()) return false;
        host_name_ = address.host;
        // A port of 0 or below takes KESTRIN_NET_PORT, clamped to 1..65535, else 6510.
        port_ = address.port > 0 ? address.port : NetEnvInt("KESTRIN_NET_PORT", 6510, 1, 65535);
        if (!host_name_.empty()) {
            ENetAddress probe{};
            if (enet_address_set_host(&probe, host_name_.c_str()) != 0) return false;
        }
        return true;
    }

    bool CreateSession(const NetGuid& app, const std::string& name, int32_t maxPlayers, bool) override {
        if (host_ || name.size() > kNetNameLimit) return false;
        ENetAddress bind{};
        bind.host = ENET_HOST_ANY;
        bind.port = static_cast<enet_uint16>(port_);
        // Player slots capped at 4000, 64 when no maximum is given, plus the stranger slots; for
        // example maxPlayers 8 gives 8 + 16 = 24 peers.
        const size_t peers = (maxPlayers > 0 ? size_t(std::min(maxPlayers, 4000)) : 64) + kMaxStrangers;
        host_ = enet_host_create(&bind, peers, 2, 0, 0);
        if (!host_) return false;
        // Headroom over the wire limit for the kind byte and player id that SendTagged and the
        // relay put before a payload.
        host_->maximumPacketSize = kNetWireLimit + 64;
        host_->intercept = Intercept;
        Hosts()[host_] = this;
        hosting_ = true;
        active_ = true;
        hello_timeout_ = std::chrono::milliseconds(NetEnvInt("KESTRIN_NET_HELLO_TIMEOUT", kHelloTimeoutMs, 10, 600000));
        app_ = app;
        session_name_ = name;
        max_players_ = maxPlayers;
        std::random_device random;
        // Random per-session instance id; finders tell sessions apart by it even when several
        // answer from one address.
        for (uint8_t& b : instance_) b = static_cast<uint8_t>(random());
        next_id_ = 1;
        return true;
    }

    std::vector<NetSessionInfo> FindSessions(const NetGuid& app) override {
        std::vector<NetSessionInfo> found;
        // found_ is rebuilt on each search; JoinSession can join only an instance found by the
        // latest call.
        found_.clear();
        ENetAddress target{};
        if (!host_name_.empty()) {
            if (enet_address_set_host(&target, host_name_.c_str()) != 0) return found;
        } else if (!NetBroadcastAddress(target.host)) {
            return found;
        }
        target.port = static_cast<enet_uint16>(port_);
        ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (socket == ENET_SOCKET_NULL) return found;
        // Broadcast is needed only when no host is named and the query goes to the broadcast
        // address.
        if (host_name_.empty()) enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
        enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
        NetWriter query;
        query.Raw(kQueryMagic);
        query.Raw(app);
        ENetBuffer out{query.bytes.data(), query.bytes.size()};
        const uint32_t timeout = uint32_t(NetEnvInt("KESTRIN_NET_FIND_TIMEOUT", 1000, 10, 60000));
        const auto start = std::chrono::steady_clock::now();
        uint32_t nextQuery = 0;
        for (;;) {
            const uint32_t elapsed = ElapsedMs(start);
            if (elapsed >= timeout) break;
            // A few queries spread over the time-out, in case one is lost.
            if (elapsed >= nextQuery) {
                (void)enet_socket_send(socket, &target, &out, 1);
                // The next query is due a quarter of the time-out later, at least 5 ms; with the
                // default 1000 ms, queries go out at 0, 250, 500 and 750 ms.
                nextQuery = elapsed + std::max<uint32_t>(timeout / 4, 5);
            }
            enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
            // Waits until whichever comes first, the end of the search or the next query; the
            // inner min keeps the subtraction from wrapping when a query is already due.
            const uint32_t left = std::min(timeout - elapsed, nextQuery - std::min(nextQuery, elapsed));
            // A failed wait ends the search with what has been found so far.
            if (enet_socket_wait(socket, &wait, std::max<uint32_t>(left, 1)) != 0) break;
            if (!(wait & ENET_SOCKET_WAIT_RECEIVE)) continue;
            uint8_t data[2048];
            ENetBuffer in{data, sizeof data};
            ENetAddress from{};
            const int got = enet_socket_receive(socket, &from, &in, 1);
            if (got <= 0) continue;
            NetReader reply(std::span<const uint8_t>(data, size_t(got)));
            uint8_t magic[4], guid[16];
            NetSessionInfo session;
            // A reply is accepted only if it has the reply marker, the same application guid, an
            // instance id and a name, with no bytes left over.
            if (!reply.Raw(magic, 4) || std::memcmp(magic, kReplyMagic, 4) != 0) continue;
            if (!reply.Raw(guid, 16) || std::memcmp(guid, app.data(), 16) != 0) continue;
            if (!reply.Raw(session.instance.data(), 16)) continue;
            session.name = reply.Text(kNetNameLimit);
            if (!reply.ok() || reply.Left() != 0) continue;
            bool known = false;
            // Several queries can draw several replies from one session; only the first reply for
            // each instance is kept.
            for (const auto& [instance, address] : found_) known = known || instance == session.instance;
            if (known) continue;
            found_.push_back({session.instance, from});
            found.push_back(std::move(session));
        }
        enet_socket_destroy(socket);
        return found;
    }

    bool JoinSession(const NetGuid& app, const NetSessionInfo& session) override {
        if (host_) return false;
        const ENetAddress* address = nullptr;
        for (const auto& [instance, where] : found_)
            if (instance == session.instance) address = &where;
        if (!address) return false;
        // A client host with a single peer, the link to the session's host.
        host_ = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!host_) return false;
        host_->maximumPacketSize = kNetWireLimit + 64;
        server_ = enet_host_connect(host_, address, 2, 0);
        // connected_ is set by Handle on the CONNECT event for server_; a time-out or failure
        // destroys the client host so a later join can start fresh.
        if (!server_ || !WaitFor([this] { return connected_; })) {
            DropHost();
            return false;
        }
        app_ = app;
        hosting_ = false;
        active_ = true;
        return true;
    }

    bool CreatePlayer(const std::string& name, uint32_t& id) override {
        // Each copy has at most one local player; own_id_ stays nonzero until the session is
        // dropped.
        if (!host_ || own_id_ != 0 || name.size() > kNetNameLimit) return false;
        if (hosting_) {
            // The host takes its id from the same counter as joining players, so the first id is 1
            // when it makes its player before anyone joins.
            own_id_ = next_id_++;
            own_name_ = name;
            id = own_id_;
            return true;
        }
        NetWriter hello;
        hello.U8(kHello);
        hello.Raw(app_);
        hello.Text(name);
        if (!SendTo(server_, hello.bytes, true)) return false;
        enet_host_flush(host_);
        // Waits for the welcome that sets own_id_, a refusal, or the loss of the connection; only
        // a welcome counts as success.
        if (!WaitFor([this] { return own_id_ != 0 || refused_ || !connected_; }) || own_id_ == 0)
            return false;
        own_name_ = name;
        id = own_id_;
        return true;
    }

    std::vector<NetPlayerInfo> RemotePlayers() override {
        Service();
        std::vector<NetPlayerInfo> list;
        for (const Player& p : players_) list.push_back({p.id, p.name});
        return list;
    }

    bool Send(uint32_t from, uint32_t to, std::span<const uint8_t> bytes, bool guaranteed) override {
        if (!host_ || !active_ || own_id_ == 0) return false;
        // A message to oneself goes straight to the local inbox without touching the network.
        if (to == own_id_) {
            Deliver(from, bytes);
            return true;
        }
        if (hosting_) {
            // On the host, id 0 means every remote player; the host does not put its own broadcast
            // in its own inbox.
            if (to == 0) {
                for (const Player& p : players_)
                    (void)SendTagged(p.peer, kDeliver, own_id_, bytes, guaranteed);
                return true;
            }
            const Player* p = Find(to);
            return p && SendTagged(p->peer, kDeliver, own_id_, bytes, guaranteed);
        }
        // A player sends everything to the host as kData with the receiver id; the host delivers
        // or relays it, so an unknown receiver is refused here first.
        if (to != 0 && !Find(to)) return false;
        return SendTagged(server_, kData, to, bytes, guaranteed);
    }

    bool Receive(NetPacket& packet) override {
        // A game that calls a receiving built-in many times in a row would otherwise ask the
        // socket each time; arrivals of the last few microseconds wait for the next look.
        if (inbox_.empty() && std::chrono::steady_clock::now() - last_poll_ >= kPollInterval) Service();
        if (inbox_.empty()) return false;
        packet = std::move(inbox_.front());
        inbox_.pop_front();
        // Keeps inbox_bytes_ equal to the sum of payload sizes in the inbox, which Deliver's byte
        // cap relies on.
        inbox_bytes_ -= packet.bytes.size();
        return true;
    }

    void CloseSession() override {
        if (!host_) return;
        size_t leaving = 0;
        if (hosting_) {
            for (Player& p : players_) {
                // disconnect_later lets packets already queued for the peer go out before the
                // goodbye.
                enet_peer_disconnect_later(p.peer, 0);
                ++leaving;
            }
        } else if (server_ && connected_) {
            enet_peer_disconnect_later(server_, 0);
            ++leaving;
        }
        // What is still queued goes out first (disconnect_later); give the goodbyes a moment to be
        // acknowledged, then drop whatever is left. (A peer counts as unconnected as soon as it starts
        // disconnecting, so the acknowledgements are counted here.)
        const auto start = std::chrono::steady_clock::now();
        // Waits at most 500 ms in 10 ms steps; received packets are freed, and each DISCONNECT
        // event counts one goodbye as done.
        while (leaving > 0 && ElapsedMs(start) < 500) {
            ENetEvent event;
            if (enet_host_service(host_, &event, 10) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) --leaving;
        }
        DropHost();
    }

    bool SessionActive() override { return host_ && active_; }

    void Service() override {
        last_poll_ = std::chrono::steady_clock::now();
        if (!host_) return;
        ENetEvent event;
        while (host_ && enet_host_service(host_, &event, 0) > 0) Handle(event);
        DropSilentStrangers();
        if (host_) enet_host_flush(host_);
    }

    // Messages dropped because the unread ones outgrew the inbox.
    uint64_t DroppedMessages() const { return dropped_; }

private:
    template <class Done> bool WaitFor(Done done) {
        // Default 5000 ms, from KESTRIN_NET_JOIN_TIMEOUT clamped to 10..120000.
        const uint32_t timeout = uint32_t(NetEnvInt("KESTRIN_NET_JOIN_TIMEOUT", 5000, 10, 120000));
        const auto start = std::chrono::steady_clock::now();
        while (!done()) {
            const uint32_t elapsed = ElapsedMs(start);
            if (elapsed >= timeout || !host_) return false;
            ENetEvent event;
            // Services in steps of at most 20 ms, so done() is checked again after each event or
            // pause.
            if (enet_host_service(host_, &event, std::min<uint32_t>(timeout - elapsed, 20)) > 0)
                Handle(event);
        }
        return true;
    }

    // Destroys the ENet host and puts every session field back to the not-connected state, so the
    // provider can open or join again.
    void DropHost() {
        strangers_.clear();
        if (host_) {
            Hosts().erase(host_);
            enet_host_destroy(host_);
        }
        host_ = nullptr;
        server_ = nullptr;
        hosting_ = connected_ = refused_ = active_ = false;
        own_id_ = 0;
        own_name_.clear();
        players_.clear();
    }

    bool SendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool guaranteed) {
        if (!peer) return false;
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(),
                               guaranteed ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
        if (!packet) return false;
        if (enet_peer_send(peer, guaranteed ? kChannelReliable : kChannelLoose, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    // A packet of a kind byte, a player id and the payload, formed in ENet's own buffer.
    bool SendTagged(ENetPeer* peer, uint8_t kind, uint32_t id, std::span<const uint8_t> bytes,
                    bool guaranteed) {
        if (!peer) return false;
        ENetPacket* packet = enet_packet_create(
            nullptr, 5 + bytes.size(), guaranteed ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
        if (!packet) return false;
        packet->data[0] = kind;
        // The id is written lowest byte first; id 0x01020304 becomes bytes 04 03 02 01 at offsets
        // 1 to 4.
        for (int i = 0; i < 4; ++i) packet->data[1 + i] = static_cast<uint8_t>(id >> (8 * i));
        if (!bytes.empty()) std::memcpy(packet->data + 5, bytes.data(), bytes.size());
        if (enet_peer_send(peer, guaranteed ? kChannelReliable : kChannelLoose, packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    void Deliver(uint32_t from, std::span<const uint8_t> bytes) {
        // An oversized payload is dropped without being counted in dropped_.
        if (bytes.size() > kNetWireLimit) return;
        // Drops the oldest until the new message fits both caps; an empty inbox always takes the
        // message, and the warning is printed only for the first drop.
        while (!inbox_.empty() &&
               (inbox_.size() >= kInboxLimit || inbox_bytes_ + bytes.size() > kInboxByteLimit)) {
            inbox_bytes_ -= inbox_.front().bytes.size();
            inbox_.pop_front();
            if (dropped_++ == 0)
                std::fprintf(stderr, "kestrin: multiplayer: the unread messages outgrew %zu MiB; the oldest "
                                     "are dropped\n",
                             kInboxByteLimit >> 20);
        }
        inbox_bytes_ += bytes.size();
        inbox_.push_back({from, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }

    // A new connection to the host: a stranger until its hello. Over the limits, the oldest
    // stranger (from that address, else any) makes room.
    void Welcome(ENetPeer* peer) {
        // The per-address check comes first, so a fifth connection from one address replaces that
        // address's oldest stranger even when the overall count is below 16.
        const auto now = std::chrono::steady_clock::now();
        size_t fromAddress = 0;
        for (const Stranger& s : strangers_)
            if (s.peer->address.host == peer->address.host) ++fromAddress;
        if (fromAddress >= kMaxStrangersPerAddress) {
            const auto it = std::find_if(strangers_.begin(), strangers_.end(), [&](const Stranger& s) {
                return s.peer->address.host == peer->address.host;
            });
            enet_peer_disconnect_now(it->peer, 0);
            strangers_.erase(it);
        } else if (strangers_.size() >= kMaxStrangers) {
            enet_peer_disconnect_now(strangers_.front().peer, 0);
            strangers_.erase(strangers_.begin());
        }
        strangers_.push_back({peer, now});
    }

    // Called from Service; a stranger connected at least hello_timeout_ ago without an accepted
    // hello is cut off at once.
    void DropSilentStrangers() {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(strangers_, [&](const Stranger& s) {
            if (now - s.since < hello_timeout_) return false;
            enet_peer_disconnect_now(s.peer, 0);
            return true;
        });
    }

    // Called once a stranger says a valid hello or disconnects, so the time-out no longer applies
    // to it.
    void ForgetStranger(ENetPeer* peer) {
        std::erase_if(strangers_, [peer](const Stranger& s) { return s.peer == peer; });
    }

    Player* Find(uint32_t id) {
        for (Player& p : players_)
            if (p.id == id) return &p;
        return nullptr;
    }
    Player* FindPeer(ENetPeer* peer) {
        for (Player& p : players_)
            if (p.peer == peer) return &p;
        return nullptr;
    }

    void Handle(ENetEvent& event) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // On a joined copy, only the CONNECT of the link made by JoinSession counts; on the
            // host each connection starts as a stranger.
            if (!hosting_ && event.peer == server_) connected_ = true;
            if (hosting_) Welcome(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (hosting_) {
                ForgetStranger(event.peer);
                if (Player* p = FindPeer(event.peer)) {
                    const uint32_t id = p->id;
                    // The roster entry goes before the notice is sent, so the leaving player's
                    // peer is not among the receivers.
                    std::erase_if(players_, [id](const Player& q) { return q.id == id; });
                    NetWriter gone;
                    gone.U8(kRemove);
                    gone.U32(id);
                    for (const Player& q : players_) (void)SendTo(q.peer, gone.bytes, true);
                }
            } else if (event.peer == server_) {
                // The host left: the session is over for this copy.
                connected_ = false;
                active_ = false;
                server_ = nullptr;
                players_.clear();
            }
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // The host relays with the reliability the packet arrived with; a player takes packets
            // only from its host, and every received packet is freed here either way.
            if (hosting_)
                HostReceive(event.peer,
                            std::span<const uint8_t>(event.packet->data, event.packet->dataLength),
                            (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0);
            else if (event.peer == server_)
                PlayerReceive(std::span<const uint8_t>(event.packet->data, event.packet->dataLength));
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
    }

    void HostReceive(ENetPeer* peer, std::span<const uint8_t> bytes, bool guaranteed) {
        NetReader in(bytes);
        const uint8_t type = in.U8();
        Player* sender = FindPeer(peer);
        // A hello counts only from a peer that has no player yet; a repeated hello from a player
        // falls through and is ignored.
        if (type == kHello && !sender) {
            uint8_t guid[16];
            const bool read = in.Raw(guid, 16);
            std::string name = in.Text(kNetNameLimit);
            // The host's own player counts toward the maximum: with max_players_ 4 and three
            // remote players, 3 + 1 >= 4 refuses the next one.
            const bool full = max_players_ > 0 && players_.size() + 1 >= size_t(max_players_);
            if (!read || !in.ok() || in.Left() != 0 || std::memcmp(guid, app_.data(), 16) != 0 || full) {
                NetWriter no;
                no.U8(kRefused);
                (void)SendTo(peer, no.bytes, true);
                // The refusal was queued first, so the disconnect follows it.
                enet_peer_disconnect_later(peer, 0);
                return;
            }
            ForgetStranger(peer);
            Player joined{next_id_++, std::move(name), peer};
            NetWriter welcome;
            welcome.U8(kWelcome);
            welcome.U32(joined.id);
            // The roster in the welcome counts the host's entry plus every remote player already
            // there; the newcomer is not in it.
            welcome.U32(static_cast<uint32_t>(players_.size() + 1));
            welcome.U32(own_id_);
            welcome.Text(own_name_);
            NetWriter add;
            add.U8(kAdd);
            add.U32(joined.id);
            add.Text(joined.name);
            for (const Player& p : players_) {
                welcome.U32(p.id);
                welcome.Text(p.name);
                (void)SendTo(p.peer, add.bytes, true);
            }
            (void)SendTo(peer, welcome.bytes, true);
            players_.push_back(std::move(joined));
            return;
        }
        if (type != kData || !sender) return; // nothing else comes from players
        const uint32_t to = in.U32();
        if (!in.ok()) return;
        std::span<const uint8_t> payload = in.Rest();
        if (payload.size() > kNetWireLimit) return;
        const uint32_t from = sender->id;
        // Id 0 reaches the host's inbox and every remote player except the sender; the host's own
        // id reaches only the host.
        if (to == own_id_ || to == 0) Deliver(from, payload);
        if (to == own_id_) return;
        NetWriter deliver;
        deliver.U8(kDeliver);
        deliver.U32(from);
        deliver.Raw(payload);
        for (const Player& p : players_)
            if ((to == 0 && p.id != from) || p.id == to) (void)SendTo(p.peer, deliver.bytes, guaranteed);
    }

    void PlayerReceive(std::span<const uint8_t> bytes) {
        NetReader in(bytes);
        const uint8_t type = in.U8();
        switch (type) {
        case kWelcome: {
            // Only the first welcome is taken; later ones would replace the roster.
            if (own_id_ != 0) return;
            const uint32_t id = in.U32();
            const uint32_t count = in.U32();
            std::vector<Player> list;
            // The in.ok() guard stops at the first failed read, so a count larger than the data
            // cannot make the loop run on.
            for (uint32_t i = 0; i < count && in.ok(); ++i) {
                Player p;
                p.id = in.U32();
                p.name = in.Text(kNetNameLimit);
                list.push_back(std::move(p));
            }
            if (!in.ok() || in.Left() != 0 || id == 0) return;
            players_ = std::move(list);
            own_id_ = id;
            break;
        }
        case kRefused:
            refused_ = true;
            break;
        case kAdd: {
            Player p;
            p.id = in.U32();
            p.name = in.Text(kNetNameLimit);
            // Ignores an id of 0, its own id, and ids already in the roster.
            if (in.ok() && in.Left() == 0 && p.id != 0 && p.id != own_id_ && !Find(p.id))
                players_.push_back(std::move(p));
            break;
        }
        case kRemove: {
            const uint32_t id = in.U32();
            if (in.ok()) std::erase_if(players_, [id](const Player& p) { return p.id == id; });
            break;
        }
        case kDeliver: {
            const uint32_t from = in.U32();
            // Payloads are taken only after this copy has its id, and never from id 0.
            if (in.ok() && from != 0 && own_id_ != 0) Deliver(from, in.Rest());
            break;
        }
        default:
            break;
        }
    }

    // Session queries arrive on the session port; ENet hands over every datagram first.
    static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
        const size_t n = host->receivedDataLength;
        // Exactly 20 bytes: the four-byte query marker and a 16-byte guid.
        if (n != 20 || std::memcmp(host->receivedData, kQueryMagic, 4) != 0) return 0;
        auto it = Hosts().find(host);
        // A host without a provider still has its query consumed, so ENet never reads it as
        // protocol data.
        if (it == Hosts().end()) return 1;
        it->second->AnswerQuery(host->receivedData + 4, host->receivedAddress);
        return 1;
    }

    void AnswerQuery(const uint8_t* guid, const ENetAddress& from) {
        // A session is offered only once its host has made its own player, and only for the
        // matching application guid.
        if (!hosting_ || std::memcmp(guid, app_.data(), 16) != 0 || own_id_ == 0) return;
        // A full session is not offered.
        if (max_players_ > 0 && players_.size() + 1 >= size_t(max_players_)) return;
        NetWriter reply;
        reply.Raw(kReplyMagic);
        reply.Raw(app_);
        reply.Raw(instance_);
        reply.Text(session_name_);
        ENetBuffer out{reply.bytes.data(), reply.bytes.size()};
        (void)enet_socket_send(host_->socket, &from, &out, 1);
    }

    std::string host_name_;
    int32_t port_ = 6510;
    ENetHost* host_ = nullptr;
    // The link to the host on a joined copy; null while hosting or after the host has left.
    ENetPeer* server_ = nullptr;
    bool hosting_ = false;
    bool connected_ = false;
    bool refused_ = false;
    bool active_ = false;
    NetGuid app_{};
    NetGuid instance_{};
    std::string session_name_;
    int32_t max_players_ = 0;
    // Next id to assign on the host; ids are never reused within a session.
    uint32_t next_id_ = 1;
    // 0 until CreatePlayer succeeds; sending and taking delivered payloads need it.
    uint32_t own_id_ = 0;
    std::string own_name_;
    std::vector<Player> players_;
    // Instance and sender address of each distinct reply from the latest FindSessions.
    std::vector<std::pair<NetGuid, ENetAddress>> found_;
    std::deque<NetPacket> inbox_;
    size_t inbox_bytes_ = 0;
    uint64_t dropped_ = 0;
    struct Stranger {
        ENetPeer* peer;
        std::chrono::steady_clock::time_point since;
    };
    // Host connections still waiting for their hello, oldest first; Welcome removes from the front
    // when the overall cap is reached.
    std::vector<Stranger> strangers_;
    std::chrono::milliseconds hello_timeout_{kHelloTimeoutMs};
    std::chrono::steady_clock::time_point last_poll_{};
};

} // namespace

std::unique_ptr<NetProvider> MakeEnetProvider() {
    return std::make_unique<EnetProvider>();
}

} // namespace kestrin
