// Tasks that record which of them ran, in what order, on which thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace queue_test {

struct Ran {
  intptr_t id;
  std::thread::id thread;
};

class TaskRecorder {
 public:
  static TaskRecorder &instance() {
    static TaskRecorder recorder;
    return recorder;
  }

  // The task function: records (arg as id, calling thread), then runs the hook if one is set.
  static void record(void *arg) {
    TaskRecorder &self = instance();
    std::function<void(intptr_t)> hook;
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      self.ran_.push_back(Ran{reinterpret_cast<intptr_t>(arg), std::this_thread::get_id()});
      hook = self.hook_;
    }
    if (hook) hook(reinterpret_cast<intptr_t>(arg));
  }

  // Runs inside every recorded task, after the recording, with the task's id.
  void setHook(std::function<void(intptr_t)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }

  std::vector<intptr_t> ids() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<intptr_t> ids;
    for (const Ran &ran : ran_) ids.push_back(ran.id);
    return ids;
  }

  std::vector<Ran> ran() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ran_;
  }

 private:
  std::mutex mutex_;
  std::vector<Ran> ran_;
  std::function<void(intptr_t)> hook_;
};

inline void *asArg(intptr_t id) { return reinterpret_cast<void *>(id); }

}  // namespace queue_test
