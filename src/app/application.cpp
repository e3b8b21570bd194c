#include "app/application.hpp"

#include <fmt/format.h>

namespace chiplore::app {

struct Application::Impl {
  explicit Impl(ingest::EventSink& sink) : events(sink) {}
  ingest::EventSink& events;
};

Application::Application(ingest::EventSink& events) : impl_(std::make_unique<Impl>(events)) {}

Application::~Application() = default;

Result<void> Application::setup() { return {}; }

void Application::invoke(std::string_view command, std::string_view, std::function<void(CommandReply)> reply) {
  reply(CommandReply{false, fmt::format("Command {} not found", command)});
}

void Application::shutdown() {}

}  // namespace chiplore::app
