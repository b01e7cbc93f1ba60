// The web view of tallowick-sysop. HTTP and Server-Sent Events come from GNU
// libmicrohttpd (a thread per connection, so the event stream of a page may
// wait for the next change); the page, its script and the PC font are made
// here, in memory, and need nothing from the network.
//
//   GET  /?token=T                     the page
//   GET  /events?token=T               every node, whenever one changes (SSE)
//   POST /keys?token=T&node=N&k=...    keys for a node, with --control only;
//                                      k is "char.scan.alt" triples joined by ","
// A request without the token printed at start is refused (403).
#include "tools/sysop_web.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "tools/node_connection.h"
#include "tools/screen_image.h"

namespace tallowick {
namespace {

// Encodes bytes as standard Base64 with '=' padding, four characters for each group of three
// bytes, so the output is 4 × ceil(size / 3) long. For example, a 4000-byte screen is 1333 full
// groups and one byte left over: 5336 characters, the last two of them '='.
std::string Base64(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group packs up to three bytes into the top 24 bits of n; bytes past the end stay zero and
  // only decide the padding.
  for (size_t i = 0; i < size; i += 3) {
    uint32_t n = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) n |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    // With one byte left only two digits carry data, with two bytes three; the rest of the four
    // are '='.
    out += i + 1 < size ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[n & 63] : '=';
  }
  return out;
}

// Everything the page shows, kept up to date by the watcher thread.
struct Board {
  // Guards every field below. Watch, ReadEvents and the /keys and / handlers all run on different
  // threads and take it before touching nodes or version.
  std::mutex lock;
  std::condition_variable changed;
  // Bumped on each node added, received from or dropped. Streams compare it with what they last
  // sent, and it starts at 1 so a new stream (seen = 0) gets data at once.
  uint64_t version = 1;
  // Keyed by node number, so the events list the nodes in ascending order; an entry is erased when
  // its door ends.
  std::map<int, std::unique_ptr<NodeConnection>> nodes;
  // Once set, the watcher returns and every waiting event stream ends.
  bool stopping = false;

  // Every node as the events carry them.
  std::string EventData() {
    // Builds one JSON object from all nodes; the caller must hold the lock, since the watcher
    // changes the connections. Each screen goes out as character and attribute byte pairs, row by
    // row, Base64-encoded in "cells", and the page indexes them as (row × 80 + column) × 2.
    std::string out = "{\"nodes\": [";
    bool first = true;
    for (const auto& [number, node] : nodes) {
      const NodeDescription& d = node->Description();
      const VideoBuffer& screen = node->Screen();
      // Rows and columns are 1-based in VideoBuffer, and the cursor is sent 1-based too; the page
      // subtracts one when it draws it.
      std::vector<uint8_t> cells;
      for (int row = 1; row <= VideoBuffer::Rows; ++row) {
        for (int column = 1; column <= VideoBuffer::Columns; ++column) {
          cells.push_back(screen.At(row, column).Char);
          cells.push_back(screen.At(row, column).Attr);
        }
      }
      out += first ? "" : ", ";
      first = false;
      out += "{\"node\": " + std::to_string(number) + ", \"caller\": " + JsonText(d.Caller) + ", \"door\": " +
             JsonText(d.Door) + ", \"minutes\": " + std::to_string(d.MinutesLeft) + ", \"cursor\": [" +
             std::to_string(screen.CursorRow) + ", " + std::to_string(screen.CursorColumn) +
             "], \"cells\": \"" + Base64(cells.data(), cells.size()) + "\"}";
    }
    return out + "]}";
  }
};

// Keeps a connection to every node in the run directory and the board in step
// with them.
void Watch(Board& board, const std::string& run_dir, bool control) {
  // A zero time point, so the first pass scans at once.
  auto last_scan = std::chrono::steady_clock::time_point{};
  for (;;) {
    std::vector<struct pollfd> fds;
    std::vector<int> numbers;
    {
      std::lock_guard<std::mutex> hold(board.lock);
      if (board.stopping) return;
      auto now = std::chrono::steady_clock::now();
      // The directory is scanned for new nodes at most every 250 ms, while the poll below wakes
      // every 50 ms.
      if (now - last_scan > std::chrono::milliseconds(250)) {
        last_scan = now;
        // Every number from 1 to 999 is tried by path rather than by listing the directory;
        // numbers already connected are skipped, so each node is opened once.
        for (int number = 1; number <= 999; ++number) {
          if (board.nodes.count(number)) continue;
          std::string path = NodeSocketPath(run_dir, number);
          // A socket that is there but refuses the connection is skipped and tried again at the
          // next scan.
          if (access(path.c_str(), F_OK) != 0) continue;
          auto connection = std::make_unique<NodeConnection>();
          // With --control the connections ask for "control", so /keys can send keys through them;
          // otherwise they only watch.
          if (!connection->Open(path, control ? "control" : "watch")) continue;
          board.nodes[number] = std::move(connection);
          ++board.version;
        }
      }
      // The descriptors and numbers are copied out under the lock, so the poll can wait without
      // holding it and block neither the handlers nor the streams.
      for (const auto& [number, node] : board.nodes) {
        fds.push_back({node->Fd(), POLLIN, 0});
        numbers.push_back(number);
      }
    }
    // With no nodes the vector is empty and poll only sleeps the 50 ms, which keeps the stopping
    // check and the rescans going.
    int ready = poll(fds.data(), fds.size(), 50);
    if (ready <= 0) continue;
    // A node may have been erased between the poll and here, so each ready descriptor is looked up
    // again by its number.
    std::lock_guard<std::mutex> hold(board.lock);
    for (size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      auto found = board.nodes.find(numbers[i]);
      if (found == board.nodes.end()) continue;
      // The version is bumped even when the node is dropped, so pages see it disappear.
      if (!found->second->Receive()) board.nodes.erase(found);  // the door ended
      ++board.version;
    }
    // One notification after all ready nodes are read, so a stream sends a single event for them.
    board.changed.notify_all();
  }
}

// One page's event stream: what it has seen and what waits to be sent.
struct Stream {
  // Owned by MHD through the response: made in Handle and deleted by FreeStream.
  Board* board = nullptr;
  // The board version last sent; 0 never matches a board version, so the first read sends data.
  uint64_t seen = 0;
  // Text not yet handed to MHD; an event larger than MHD's buffer goes out over several calls.
  std::string pending;
};

// MHD's content reader for /events, run on this connection's own thread, so it may block. It waits
// up to 10 s for a change, then queues either a full "data:" event or an SSE comment line that
// keeps the connection alive, and copies at most max bytes per call.
ssize_t ReadEvents(void* cls, uint64_t, char* buffer, size_t max) {
  Stream& stream = *static_cast<Stream*>(cls);
  Board& board = *stream.board;
  // A new event is only built once the previous one is fully sent, so events are never
  // interleaved.
  if (stream.pending.empty()) {
    std::unique_lock<std::mutex> hold(board.lock);
    // The predicate also guards against spurious wakeups; a timeout with no change falls through
    // to the keep-alive.
    board.changed.wait_for(hold, std::chrono::seconds(10),
                           [&] { return board.version != stream.seen || board.stopping; });
    if (board.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
    if (board.version == stream.seen) {
      // Lines starting with ':' are comments in SSE; EventSource ignores them, and they only keep
      // the stream from looking idle.
      stream.pending = ": still here\n\n";
    } else {
      // Several version bumps between two reads collapse into one event carrying the latest state.
      stream.seen = board.version;
      stream.pending = "data: " + board.EventData() + "\n\n";
    }
  }
  // For example, with a 5400-byte event and max = 4096, the first call returns 4096 bytes and the
  // next returns the remaining 1304 without waiting.
  size_t n = std::min(max, stream.pending.size());
  std::memcpy(buffer, stream.pending.data(), n);
  stream.pending.erase(0, n);
  return static_cast<ssize_t>(n);
}

// Called by MHD when the event response is done with, including when the page closes the stream.
void FreeStream(void* cls) { delete static_cast<Stream*>(cls); }

std::string Page(const std::string& font64, bool control);

// Where the page carries the nodes as they stood when it was asked for.
constexpr std::string_view kInitialState = "{\"nodes\": []} /* the nodes now */";

// Lives on ServeWeb's stack for the whole run; MHD gets its address as the handler's closure, and
// the watcher gets its board.
struct Server {
  Board board;
  // 32 hex digits from 16 random bytes, checked on every request.
  std::string token;
  // The page built once at start, still holding the kInitialState placeholder; each request fills
  // a copy.
  std::string page;
  bool control = false;
};

// Queues a complete response with the no-store header; MHD_RESPMEM_MUST_COPY copies the body, so a
// temporary string may be passed.
MHD_Result Send(struct MHD_Connection* connection, unsigned status, const std::string& body,
                const char* type) {
  struct MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(response, "Content-Type", type);
  MHD_add_response_header(response, "Cache-Control", "no-store");
  MHD_Result result = MHD_queue_response(connection, status, response);
  // The queued response holds MHD's own reference, so this handler's reference is dropped at once.
  MHD_destroy_response(response);
  return result;
}

// MHD's access handler for every request. The token is checked before any path, so all three
// routes and the not-found answer need it.
MHD_Result Handle(void* cls, struct MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, size_t* upload_size, void** state) {
  Server& server = *static_cast<Server*>(cls);
  // MHD calls the handler again for the same request with this pointer kept, and only then is a
  // response queued.
  if (*state == nullptr) {  // the first call only sees the headers
    *state = &server;
    return MHD_YES;
  }
  *upload_size = 0;  // a body, if any, is not read
  const char* token = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "token");
  // An absent token and a wrong one are both answered with 403.
  if (token == nullptr || server.token != token) {
    return Send(connection, MHD_HTTP_FORBIDDEN, "Forbidden: this page needs the token tallowick-sysop printed.\n",
                "text/plain; charset=utf-8");
  }
  std::string path = url;
  if (path == "/" && std::strcmp(method, "GET") == 0) {
    // The page comes with the nodes as they stand, so it shows them at once;
    // the events bring their changes.
    std::string page = server.page;
    std::string now;
    {
      std::lock_guard<std::mutex> hold(server.board.lock);
      now = server.board.EventData();
    }
    // The placeholder appears once in the page, as the argument of the script's first show(), so
    // the page draws the current nodes before any event arrives.
    page.replace(page.find(kInitialState), kInitialState.size(), now);
    return Send(connection, MHD_HTTP_OK, page, "text/html; charset=utf-8");
  }
  if (path == "/events" && std::strcmp(method, "GET") == 0) {
    // The stream starts at seen = 0, so its first event repeats the state the page already has, at
    // whatever version the board has reached.
    auto* stream = new Stream{&server.board, 0, {}};
    struct MHD_Response* response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024, ReadEvents, stream, FreeStream);
    MHD_add_response_header(response, "Content-Type", "text/event-stream");
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_Result result = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return result;
  }
  if (path == "/keys" && std::strcmp(method, "POST") == 0) {
    if (!server.control) return Send(connection, MHD_HTTP_FORBIDDEN, "Watching only.\n", "text/plain");
    const char* node = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "node");
    const char* keys = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "k");
    if (node == nullptr || keys == nullptr) return Send(connection, MHD_HTTP_BAD_REQUEST, "node and k\n", "text/plain");
    std::vector<MonitorKey> parsed;
    // Parses comma-separated "char.scan.alt" triples. For example, "13.0.0,0.72.0" gives Enter and
    // then a key with scan code 72 and no character; any text that does not start a triple gets
    // 400.
    for (const char* at = keys; *at != '\0';) {
      unsigned c = 0, s = 0, a = 0;
      int used = 0;
      // %n records how far the triple reached, so the loop steps past it. Character and scan code
      // must fit a byte; alt is not bounded, and any nonzero value means Alt.
      if (std::sscanf(at, "%u.%u.%u%n", &c, &s, &a, &used) != 3 || c > 255 || s > 255) {
        return Send(connection, MHD_HTTP_BAD_REQUEST, "bad keys\n", "text/plain");
      }
      parsed.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(s), a != 0});
      at += used;
      if (*at == ',') ++at;
    }
    // The lock is held while the keys are sent, so the watcher cannot erase the connection in the
    // meantime.
    std::lock_guard<std::mutex> hold(server.board.lock);
    auto found = server.board.nodes.find(std::atoi(node));
    if (found == server.board.nodes.end()) return Send(connection, MHD_HTTP_NOT_FOUND, "no such node\n", "text/plain");
    found->second->SendKeys(parsed);
    // 204: the keys were handed to the node, and the page waits for the screen through the event
    // stream.
    return Send(connection, MHD_HTTP_NO_CONTENT, "", "text/plain");
  }
  return Send(connection, MHD_HTTP_NOT_FOUND, "Not found.\n", "text/plain");
}

// Set from the signal handler and read by ServeWeb's loop; sig_atomic_t keeps that well defined.
volatile sig_atomic_t g_web_stop = 0;
void OnWebSignal(int) { g_web_stop = 1; }

}  // namespace

// Loads the console font, makes the token and page, starts the HTTP daemon on loopback, prints the
// URL and then waits for a signal. The shutdown order matters: stopping ends the streams and the
// watcher, and the watcher is joined before the daemon is stopped.
int ServeWeb(const std::string& run_dir, int port, bool control) {
  PcFont font;
  std::vector<int> missing;
  std::string font_path = FirstFontFound(KnownFontPaths());
  // An empty font path, or a true result from LoadPsf, ends the run with status 1 before anything
  // is listened on.
  if (font_path.empty() || LoadPsf(font_path, font, missing)) {
    std::fprintf(stderr, "tallowick-sysop: no 8 x 16 PC console font found (Debian: apt-get install console-data)\n");
    return 1;
  }
  std::vector<uint8_t> glyphs;
  // The glyphs are joined into one table that the page reads as FONT[character × 16 + row], one
  // byte per 8-pixel row.
  for (const auto& glyph : font.Glyphs) glyphs.insert(glyphs.end(), glyph.begin(), glyph.end());

  Server server;
  server.control = control;
  uint8_t random[16];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    std::fprintf(stderr, "tallowick-sysop: no random bytes for the token\n");
    return 1;
  }
  // Each byte becomes two lowercase hex digits, making the 32-character token.
  for (uint8_t byte : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    server.token += hex;
  }
  server.page = Page(Base64(glyphs.data(), glyphs.size()), control);

  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine only
  // A thread per connection lets each event stream block in ReadEvents, and a connection timeout
  // of 0 keeps MHD from closing streams that are quiet between events.
  struct MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG,
      static_cast<uint16_t>(port), nullptr, nullptr, Handle, &server, MHD_OPTION_SOCK_ADDR, &address,
      MHD_OPTION_CONNECTION_TIMEOUT, 0u, MHD_OPTION_END);
  if (daemon == nullptr) {
    std::fprintf(stderr, "tallowick-sysop: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  const union MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  // The port read back from the daemon is the one printed, which differs from the argument when
  // port 0 lets the system choose.
  int bound = info != nullptr ? info->port : port;
  std::printf("http://127.0.0.1:%d/?token=%s\n", bound, server.token.c_str());
  std::fflush(stdout);

  struct sigaction action {};
  action.sa_handler = OnWebSignal;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  std::thread watcher(Watch, std::ref(server.board), run_dir, control);
  while (!g_web_stop) pause();
  {
    // Set under the lock, so a stream that has just checked the predicate cannot miss the wakeup.
    std::lock_guard<std::mutex> hold(server.board.lock);
    server.board.stopping = true;
  }
  server.board.changed.notify_all();
  // The watcher returns within one 50 ms poll of stopping being set.
  watcher.join();
  // Stopping the daemon closes the remaining connections and frees their streams through
  // FreeStream.
  MHD_stop_daemon(daemon);
  return 0;
}

namespace {

// Builds the whole HTML page with the control flag, code page 437 text, Alt scan codes and the
// Base64 font written into its script.
std::string Page(const std::string& font64, bool control) {
  // The glyphs of code page 437, for the text under each screen.
  std::string glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    // Byte 0 maps to a space; the script's key handler sends only indexes above 0, so a typed
    // space goes out as byte 32.
    char32_t c = byte == 0 ? U' ' : Cp437ToUnicode(static_cast<unsigned char>(byte));
    AppendUtf8(glyphs, c);
  }
  // Alt and a key, as the PC's keyboard gives them: the scan codes.
  std::string alt = "{";
  // Alt with a letter, digit, '-' or '=' is sent as character 0 with the scan code AltScanCode
  // gives for that key.
  for (const char* keys = "abcdefghijklmnopqrstuvwxyz0123456789-="; *keys != '\0'; ++keys) {
    alt += std::string("\"") + *keys + "\": " + std::to_string(AltScanCode(static_cast<uint8_t>(*keys))) + ", ";
  }
  alt += "}";
  // The script keeps a panel per node, draws its cells on a 640 × 400 canvas from the 8 × 16 font
  // in the 16 VGA colours, blinks attribute bit 7 and the cursor every 500 ms, and keeps an
  // off-screen copy of the screen as text. With control on, each keydown in a focused panel posts
  // one key to /keys.
  std::string page = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Tallowick: the nodes</title>
<style>
body { background: #202020; color: #ddd; font-family: sans-serif; margin: 16px; }
h1 { font-size: 18px; font-weight: normal; }
.node { display: inline-block; margin: 0 16px 16px 0; vertical-align: top; }
.node canvas { display: block; border: 1px solid #555; image-rendering: pixelated; }
.node:focus canvas { border-color: #fc0; }
.node .who { margin-top: 4px; }
.text { position: absolute; left: -10000px; white-space: pre; }
#none { color: #999; }
</style></head><body>
<h1>Tallowick: the nodes</h1>
<p id="none">No doors are running.</p>
<div id="nodes"></div>
<script>
"use strict";
const CONTROL = )HTML" + std::string(control ? "true" : "false") + R"HTML(;
const TOKEN = new URLSearchParams(location.search).get("token");
const GLYPHS = Array.from()HTML" + JsonText(glyphs) + R"HTML();
const ALT = )HTML" + alt + R"HTML(;
const FONT = Uint8Array.from(atob(")HTML" + font64 + R"HTML("), c => c.charCodeAt(0));
const VGA = ["#000000","#0000aa","#00aa00","#00aaaa","#aa0000","#aa00aa","#aa5500","#aaaaaa",
             "#555555","#5555ff","#55ff55","#55ffff","#ff5555","#ff55ff","#ffff55","#ffffff"];
const shown = new Map();
let blinkOn = true;

function cellsOf(node) {
  return Uint8Array.from(atob(node.cells), c => c.charCodeAt(0));
}

function draw(panel) {
  const ctx = panel.canvas.getContext("2d");
  const cells = panel.cells;
  const image = ctx.createImageData(640, 400);
  for (let row = 0; row < 25; row++) {
    for (let col = 0; col < 80; col++) {
      const ch = cells[(row * 80 + col) * 2], attr = cells[(row * 80 + col) * 2 + 1];
      const bg = VGA[(attr >> 4) & 7];
      let fg = VGA[attr & 15];
      if ((attr & 0x80) && !blinkOn) fg = bg;
      const f = [parseInt(fg.substr(1, 2), 16), parseInt(fg.substr(3, 2), 16), parseInt(fg.substr(5, 2), 16)];
      const b = [parseInt(bg.substr(1, 2), 16), parseInt(bg.substr(3, 2), 16), parseInt(bg.substr(5, 2), 16)];
      for (let y = 0; y < 16; y++) {
        const bits = FONT[ch * 16 + y];
        for (let x = 0; x < 8; x++) {
          const on = (bits >> (7 - x)) & 1;
          const at = ((row * 16 + y) * 640 + col * 8 + x) * 4;
          const c = on ? f : b;
          image.data[at] = c[0]; image.data[at + 1] = c[1]; image.data[at + 2] = c[2]; image.data[at + 3] = 255;
        }
      }
    }
  }
  const [crow, ccol] = panel.cursor;
  if (blinkOn && crow >= 1 && crow <= 25 && ccol >= 1 && ccol <= 80) {
    const attr = cells[((crow - 1) * 80 + ccol - 1) * 2 + 1];
    const f = VGA[attr & 15];
    const c = [parseInt(f.substr(1, 2), 16), parseInt(f.substr(3, 2), 16), parseInt(f.substr(5, 2), 16)];
    for (let y = 14; y < 16; y++) for (let x = 0; x < 8; x++) {
      const at = (((crow - 1) * 16 + y) * 640 + (ccol - 1) * 8 + x) * 4;
      image.data[at] = c[0]; image.data[at + 1] = c[1]; image.data[at + 2] = c[2];
    }
  }
  ctx.putImageData(image, 0, 0);
}

function panelFor(number) {
  if (shown.has(number)) return shown.get(number);
  const div = document.createElement("div");
  div.className = "node";
  div.id = "node" + number;
  div.tabIndex = 0;
  const canvas = document.createElement("canvas");
  canvas.width = 640; canvas.height = 400;
  const who = document.createElement("div");
  who.className = "who";
  const text = document.createElement("div");
  text.className = "text";
  div.append(canvas, who, text);
  document.getElementById("nodes").append(div);
  const panel = {div, canvas, who, text, number, cells: new Uint8Array(4000), cursor: [1, 1]};
  if (CONTROL) div.addEventListener("keydown", e => sendKey(panel, e));
  shown.set(number, panel);
  return panel;
}

const SCANS = {ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4b, ArrowRight: 0x4d, Home: 0x47, End: 0x4f,
               PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
               F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44};
function sendKey(panel, e) {
  let key = null;
  if (e.altKey && ALT[e.key.toLowerCase()] !== undefined) key = [0, ALT[e.key.toLowerCase()], 1];
  else if (SCANS[e.key] !== undefined) key = [0, SCANS[e.key], 0];
  else if (e.key === "Enter") key = [13, 0, 0];
  else if (e.key === "Backspace") key = [8, 0, 0];
  else if (e.key === "Escape") key = [27, 1, 0];
  else if (e.key === "Tab") key = [9, 0, 0];
  else if (e.key.length === 1) {
    const byte = GLYPHS.indexOf(e.key);
    if (e.ctrlKey && /^[a-z]$/i.test(e.key)) key = [e.key.toUpperCase().charCodeAt(0) - 64, 0, 0];
    else if (byte > 0) key = [byte, 0, 0];
  }
  if (key === null) return;
  e.preventDefault();
  fetch("keys?token=" + TOKEN + "&node=" + panel.number + "&k=" + key.join("."), {method: "POST"});
}

function show(state) {
  const seen = new Set();
  for (const node of state.nodes) {
    seen.add(node.node);
    const panel = panelFor(node.node);
    panel.cells = cellsOf(node);
    panel.cursor = node.cursor;
    panel.who.textContent = "Node " + node.node + ": " + node.caller + ", " + node.minutes + " min. left";
    const rows = [];
    for (let row = 0; row < 25; row++) {
      let line = "";
      for (let col = 0; col < 80; col++) line += GLYPHS[panel.cells[(row * 80 + col) * 2]];
      rows.push(line);
    }
    panel.text.textContent = rows.join("\n");
    draw(panel);
  }
  for (const [number, panel] of shown) {
    if (!seen.has(number)) { panel.div.remove(); shown.delete(number); }
  }
  document.getElementById("none").style.display = shown.size ? "none" : "";
}

show({"nodes": []} /* the nodes now */);
new EventSource("events?token=" + TOKEN).onmessage = e => show(JSON.parse(e.data));
setInterval(() => { blinkOn = !blinkOn; for (const panel of shown.values()) draw(panel); }, 500);
</script></body></html>
)HTML";
  // The placeholder in the page is replaced per request in Handle, so a request never changes this
  // stored copy.
  return page;
}

}  // namespace
}  // namespace tallowick
