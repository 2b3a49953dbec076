#include "engine/core/capture/stream_mix.h"

#include <algorithm>

namespace velmora::engine {

void StreamMix::Add(std::uint32_t id, std::int64_t nowUs) {
  Lane& l = lanes_[id];
  l = Lane{};
  l.lastDataUs = nowUs;
  if (!started_) Reset(nowUs);
}

void StreamMix::Remove(std::uint32_t id) { lanes_.erase(id); }

void StreamMix::Reset(std::int64_t nowUs) {
  for (auto& [id, l] : lanes_) {
    l.samples.clear();
    l.head = 0;
    l.skip = 0;
  }
  lastEmitUs_ = nowUs;
  started_ = true;
}

StreamMix::Lane* StreamMix::Take(std::uint32_t id, std::size_t& n, std::int64_t nowUs) {
  const auto it = lanes_.find(id);
  if (it == lanes_.end()) return nullptr;
  Lane& l = it->second;
  l.lastDataUs = nowUs;
  if (l.head > 0 && l.head == l.samples.size()) {
    l.samples.clear();
    l.head = 0;
  }
  const std::size_t dropped = std::min(l.skip, n);
  l.skip -= dropped;
  n -= dropped;
  return &l;
}

void StreamMix::Push(std::uint32_t id, const std::uint8_t* data, std::size_t bytes, std::int64_t nowUs) {
  std::size_t n = bytes / 2;
  const std::size_t all = n;
  Lane* l = Take(id, n, nowUs);
  if (l == nullptr) return;
  data += 2 * (all - n);
  for (std::size_t i = 0; i < n; ++i)
    l->samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(data[2 * i]) |
                                                   static_cast<std::uint16_t>(data[2 * i + 1]) << 8));
}

void StreamMix::PushSamples(std::uint32_t id, const std::int16_t* samples, std::size_t count, std::int64_t nowUs) {
  std::size_t n = count;
  Lane* l = Take(id, n, nowUs);
  if (l == nullptr) return;
  l->samples.insert(l->samples.end(), samples + (count - n), samples + count);
}

void StreamMix::Pull(std::int64_t nowUs, const Sink& sink) {
  if (!started_) Reset(nowUs);
  // What every live lane holds goes on at once.
  std::size_t ready = 0;
  bool anyLive = false;
  for (const auto& [id, l] : lanes_) {
    if (!Live(l, nowUs)) continue;
    ready = anyLive ? std::min(ready, l.queued()) : l.queued();
    anyLive = true;
  }
  if (anyLive && ready > 0) {
    Emit(ready, sink);
    lastEmitUs_ = nowUs;
    return;
  }
  // Nothing whole: after the hold, the time passed goes on, lagging lanes as silence.
  const std::int64_t waited = nowUs - lastEmitUs_;
  if (waited <= kHoldUs) return;
  // The lane furthest ahead sets how far the mix moves on; with no sound
  // waiting anywhere, the clock does.
  std::size_t count = 0;
  for (const auto& [id, l] : lanes_) count = std::max(count, l.queued());
  if (count == 0 && fillSilence_) count = static_cast<std::size_t>(std::min(waited, kMaxFillUs) * rate_ / 1000000);
  const std::size_t holdSamples = static_cast<std::size_t>(kHoldUs * rate_ / 1000000);
  for (auto& [id, l] : lanes_)
    if (Live(l, nowUs) && l.queued() < count) l.skip = std::min(l.skip + (count - l.queued()), holdSamples);
  Emit(count, sink);
  lastEmitUs_ = nowUs;
}

void StreamMix::Drain(const Sink& sink) {
  std::size_t count = 0;
  for (const auto& [id, l] : lanes_) count = std::max(count, l.queued());
  Emit(count, sink);
}

void StreamMix::Emit(std::size_t count, const Sink& sink) {
  if (count == 0) return;
  sum_.assign(count, 0);
  for (auto& [id, l] : lanes_) {
    const std::size_t take = std::min(count, l.queued());
    for (std::size_t i = 0; i < take; ++i) sum_[i] += l.samples[l.head + i];
    l.head += take;
    if (l.head == l.samples.size()) {
      l.samples.clear();
      l.head = 0;
    } else if (l.head >= 4096 && l.head * 2 >= l.samples.size()) {
      // A lane that always keeps a little back is compacted now and then.
      l.samples.erase(l.samples.begin(), l.samples.begin() + static_cast<std::ptrdiff_t>(l.head));
      l.head = 0;
    }
  }
  out_.resize(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t v = std::clamp<std::int32_t>(sum_[i], -32768, 32767);
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out_[2 * i] = static_cast<std::uint8_t>(u & 0xff);
    out_[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  sink(out_.data(), out_.size());
}

}  // namespace velmora::engine
