// fake-rigel: the miner as the desktop program sees it, for tests. An ELF of
// the test build, since the launcher runs the sealed copy it hashed (fexecve
// cannot run a script from a close-on-exec descriptor).
//
// Exits 64 unless its 23 arguments are those of the miner's command line.
// Records argv, its folder, pid and environment in "fake-miner-started.json"
// in its folder (the working folder it was started in), then follows
// "fake-miner.json" there, all keys optional:
//   {"stat": <body of GET /stat>,            default names its own -o host, port and -u user;
//                                            a text "{user}" in it becomes the -u user
//    "log": [{"line": "...", "delay_ms": n}], appended to --log-file (never created);
//           an entry {"await": "name"} holds the log until that file exists in its folder
//           (at most a minute), so a test sees each stage
//    "exit": {"code": n, "after_ms": m},     default: runs until killed
//    "grandchild": true}                      a grandchild in a session of its own, sleeping
// Serves GET /stat on --api-bind while it runs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using json = nlohmann::json;

struct Expected {
  const char* value;  // nullptr: checked by pattern
  const char* pattern;
};

// The miner's command line after argv[0].
const Expected kArguments[] = {
    {"-a", nullptr},           {"kawpow", nullptr},
    {"--coin", nullptr},       {"quai", nullptr},
    {"-o", nullptr},           {nullptr, R"(stratum\+(ssl://[^:/]+:1185|tcp://[^:/]+:3335))"},
    {"-u", nullptr},           {nullptr, R"(0x00[0-7][0-9a-fA-F]{37}\.[0-9A-Za-z]{1,32})"},
    {"-p", nullptr},           {"x", nullptr},
    {"--api-bind", nullptr},   {nullptr, R"(127\.0\.0\.1:[0-9]{1,5})"},
    {"--no-tui", nullptr},     {"--no-colour", nullptr},
    {"--no-watchdog", nullptr}, {"--dag-reset-mclock", nullptr},
    {"off", nullptr},          {"--fan-control", nullptr},
    {"t:[72;_][_;_-_]", nullptr}, {"--temp-limit", nullptr},
    {"tc[70-82]", nullptr},    {"--log-file", nullptr},
    {nullptr, R"(/.*/rigel-[0-9A-Za-z]{1,32}\.log)"},
};

bool arguments_match(int argc, char** argv) {
  constexpr int count = sizeof kArguments / sizeof kArguments[0];
  if (argc != count + 1) return false;
  for (int i = 0; i < count; ++i) {
    const auto& e = kArguments[i];
    const std::string a = argv[i + 1];
    if (e.value ? a != e.value : !std::regex_match(a, std::regex(e.pattern))) return false;
  }
  return true;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_json(const std::string& path, const json& value) {
  const std::string part = path + ".part";
  std::ofstream(part) << value.dump();
  std::rename(part.c_str(), path.c_str());  // whole or not at all, for tests that poll
}

// The miner's user is only known once it starts (a fresh worker name).
json with_user(json value, const std::string& user) {
  if (value.is_string() && value.get<std::string>() == "{user}") return user;
  if (value.is_structured())
    for (auto& v : value) v = with_user(v, user);
  return value;
}

void serve_stat(int listener, const std::string& body) {
  for (;;) {
    int c = ::accept(listener, nullptr, nullptr);
    if (c < 0) continue;
    char request[4096];
    [[maybe_unused]] ssize_t n = ::read(c, request, sizeof request);
    const bool stat = n > 0 && std::strncmp(request, "GET /stat ", 10) == 0;
    std::string reply = stat ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body
                             : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] ssize_t w = ::write(c, reply.data(), reply.size());
    ::close(c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!arguments_match(argc, argv)) return 64;
  const std::string url = argv[6], user = argv[8], bind = argv[12], log_file = argv[23];

  char cwd[4096] = {};
  if (!::getcwd(cwd, sizeof cwd)) return 65;
  const std::string folder = cwd;
  json script = json::object();
  if (auto text = read_text(folder + "/fake-miner.json"); !text.empty()) {
    script = json::parse(text, nullptr, false);
    if (!script.is_object()) return 66;
  }

  pid_t grandchild = 0;
  if (script.value("grandchild", false)) {
    grandchild = ::fork();
    if (grandchild == 0) {
      ::setsid();
      for (;;) ::pause();
    }
  }

  json started = json::object();
  started["argv"] = std::vector<std::string>(argv, argv + argc);
  started["folder"] = folder;
  started["pid"] = ::getpid();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  started["environment"] = env;
  started["grandchild"] = grandchild;

  // Statistics API on the loopback address it was given.
  const auto colon = bind.rfind(':');
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(bind.substr(colon + 1))));
  ::inet_pton(AF_INET, bind.substr(0, colon).c_str(), &address.sin_addr);
  // A port taken by another run only costs the statistics, not the run.
  const bool serving =
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 8) == 0;
  started["serving"] = serving;
  // By default the stat body names the pool and user the miner was given.
  const std::string host_port = url.substr(url.find("://") + 3);
  json stat = script.contains("stat")
                  ? with_user(script["stat"], user)
                  : json{{"pools", json::array({{{"host", host_port.substr(0, host_port.rfind(':'))},
                                                  {"port", std::stoi(host_port.substr(host_port.rfind(':') + 1))},
                                                  {"user", user}}})}};
  if (serving) std::thread(serve_stat, listener, stat.dump()).detach();
  write_json(folder + "/fake-miner-started.json", started);

  if (script.contains("log")) {
    int log = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);  // never creates it
    for (const auto& entry : script["log"]) {
      if (entry.contains("await")) {
        const std::string gate = folder + "/" + entry["await"].get<std::string>();
        for (int i = 0; i < 6000 && ::access(gate.c_str(), F_OK) != 0; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(entry.value("delay_ms", 0)));
      const std::string line = entry.value("line", std::string()) + "\n";
      if (log >= 0) [[maybe_unused]] ssize_t w = ::write(log, line.data(), line.size());
    }
    if (log >= 0) ::close(log);
  }
  if (script.contains("exit")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(script["exit"].value("after_ms", 0)));
    // _exit: no exit-time work (a sanitizer's leak report) may change the code.
    ::_exit(script["exit"].value("code", 0));
  }
  for (;;) ::pause();
}
