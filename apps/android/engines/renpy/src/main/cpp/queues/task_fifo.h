// A FIFO of (function, argument) tasks. Not locked itself: each queue guards its own with a mutex.
#ifndef OV_BRIDGE_TASK_FIFO_H
#define OV_BRIDGE_TASK_FIFO_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace ov_bridge {

struct TaskNode {
  void *arg;
  void (*fn)(void *);
  uint64_t sequence;  // posting order, from 1
  TaskNode *next;
};

class TaskFifo {
 public:
  // Allocation failure aborts the process.
  void push(void *arg, void (*fn)(void *)) {
    auto *node = new (std::nothrow) TaskNode{arg, fn, ++lastSequence_, nullptr};
    if (node == nullptr) std::abort();
    if (tail_ != nullptr) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    ++size_;
  }

  // The oldest node, unlinked; the caller frees it. Null when empty.
  TaskNode *pop() {
    TaskNode *node = head_;
    if (node == nullptr) return nullptr;
    head_ = node->next;
    if (head_ == nullptr) tail_ = nullptr;
    --size_;
    return node;
  }

  const TaskNode *head() const { return head_; }
  const TaskNode *tail() const { return tail_; }
  bool empty() const { return head_ == nullptr; }
  size_t size() const { return size_; }

 private:
  TaskNode *head_ = nullptr;
  TaskNode *tail_ = nullptr;
  uint64_t lastSequence_ = 0;
  size_t size_ = 0;
};

// Frees the node, then runs its task: a task that posts or drains never sees its own node.
inline void runAndFree(TaskNode *node) {
  void *arg = node->arg;
  void (*fn)(void *) = node->fn;
  delete node;
  fn(arg);
}

}  // namespace ov_bridge

#endif
