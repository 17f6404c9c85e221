// race_orders: the top built in two variable orders with a doubling step
// allowance; the first to finish in the rounds' order is kept. Each order's
// rounds run on a thread of its own, so the race costs the time of the
// order that wins, not of both; which order wins does not depend on the
// threads' timing.
#include "kolve/order_race.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "kolve/analysis_limits.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {

namespace {

std::vector<std::string> event_ids(const Tree& tree) {
  std::vector<std::string> ids;
  ids.reserve(tree.events.size());
  for (const BasicEvent& e : tree.events) ids.push_back(e.id);
  return ids;
}

// What one build up to an allowance came to.
enum class Outcome : std::uint8_t {
  Unfinished,  // cut off at the allowance; resumed in the next round
  Built,       // the top is built
  Failed,      // past the node budget, or the step budget itself
  Error,       // any other exception (a cancel too), thrown on where the race reaches it
};

struct Attempt {
  Outcome outcome = Outcome::Unfinished;
  std::exception_ptr exception;  // Failed and Error
};

// Builds an order's diagram up to `allowance` steps in all; `whole` is the
// settings' step budget.
Attempt advance(OrderedDiagram& d, std::uint64_t allowance, std::uint64_t whole) {
  d.budget.step_limit = std::min(allowance, whole);
  try {
    d.bdd.root = d.builder.build_top();
    d.budget.step_limit = whole;
    return {Outcome::Built, nullptr};
  } catch (const WorkBudgetExceeded&) {
    if (allowance >= whole) return {Outcome::Failed, std::current_exception()};
    return {Outcome::Unfinished, nullptr};
  } catch (const NodeBudgetExceeded&) {
    return {Outcome::Failed, std::current_exception()};
  } catch (...) {
    return {Outcome::Error, std::current_exception()};
  }
}

// One order's builds at a list of allowances, in turn, on a thread of its
// own (or, where no thread can be started, each when it is asked for). The
// thread goes on to the next allowance without waiting to be asked, and
// stops after its top is built, after a failure, or when told to. A failed
// order's diagram is dropped at once.
class Entrant {
 public:
  Entrant(std::unique_ptr<OrderedDiagram> diagram, std::vector<std::uint64_t> allowances, std::uint64_t whole)
      : diagram_(std::move(diagram)), allowances_(std::move(allowances)), whole_(whole) {
    done_.reserve(allowances_.size());  // the thread's records then never allocate
  }
  Entrant(const Entrant&) = delete;
  Entrant& operator=(const Entrant&) = delete;
  ~Entrant() { stop(); }

  // Goes on from the last attempt made so far (none where its build ended).
  void start() {
    if (ended_ || thread_.joinable()) return;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Built on the caller's thread instead, attempt by attempt.
    }
  }

  // The outcome of the build at allowances[i], waited for; the caller's
  // cancel flag is read meanwhile.
  // (The race asks for none past the build that ended it.)
  Attempt attempt(std::size_t i) {
    throw_if_cancelled();
    if (!thread_.joinable()) {
      while (done_.size() <= i && !ended_) {
        done_.push_back(advance(*diagram_, allowances_[done_.size()], whole_));
        if (done_.back().outcome == Outcome::Failed) diagram_.reset();
        ended_ = done_.back().outcome != Outcome::Unfinished || done_.size() == allowances_.size();
      }
      return reached(i);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (done_.size() <= i && !ended_) {
      ready_.wait_for(lock, std::chrono::milliseconds(2));
      if (cancel_requested()) {
        lock.unlock();
        stop();
        throw AnalysisCancelled();
      }
    }
    return reached(i);
  }

  // Ends the thread (a build in progress stops within a few thousand
  // steps); the diagram stays as its last build left it.
  void stop() {
    stop_flag_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<OrderedDiagram> take() {
    stop();
    return std::move(diagram_);
  }
  void drop() {
    stop();
    diagram_.reset();
  }

 private:
  Attempt reached(std::size_t i) const {
    if (i < done_.size()) return done_[i];
    if (!done_.empty()) return done_.back();
    return {Outcome::Error, std::make_exception_ptr(InternalError("变量顺序的构造未运行"))};
  }

  // Every exception of a build is its attempt's outcome (advance), and the
  // records have their room: nothing leaves the thread.
  void run() noexcept {
    const CancelScope scope(&stop_flag_);
    bool last = false;
    for (std::size_t i = done_.size(); i < allowances_.size() && !last && !stop_flag_.load(); ++i) {
      Attempt a = advance(*diagram_, allowances_[i], whole_);
      if (stop_flag_.load()) break;                        // (its outcome is no longer read)
      if (a.outcome == Outcome::Failed) diagram_.reset();  // its memory back at once
      last = a.outcome != Outcome::Unfinished;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_.push_back(std::move(a));
      }
      ready_.notify_all();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    ready_.notify_all();
  }

  std::unique_ptr<OrderedDiagram> diagram_;
  const std::vector<std::uint64_t> allowances_;
  const std::uint64_t whole_;
  std::vector<Attempt> done_;  // per allowance, in order; under mutex_ while the thread runs
  bool ended_ = false;         // no more attempts will be made; under mutex_ too
  std::mutex mutex_;
  std::condition_variable ready_;
  CancelFlag stop_flag_{false};
  std::thread thread_;
};

CompiledTree graph_to_build(const CompiledTree& source, const std::vector<std::uint32_t>& order, BuildGraph shape) {
  CompiledTree ordered = with_event_order(source, order);
  if (shape == BuildGraph::AsGiven) return ordered;
  // The folded gates each from their group's inputs, unless that lists far
  // more inputs than the tree has (a long chain of folded gates would list
  // its inputs once per gate above them): each then from its own inputs.
  const bool expand = expanded_input_count(ordered) <= 2 * ordered.inputs.size() + 64;
  return coalesce_nested_gates(ordered, expand);
}

}  // namespace

OrderedDiagram::OrderedDiagram(const Tree& source, const CompiledTree& source_graph,
                               std::vector<std::uint32_t> event_order, const EngineSettings& settings,
                               std::size_t size_hint, BuildGraph shape)
    : order(std::move(event_order)),
      tree(with_event_order(source, order)),
      graph(graph_to_build(source_graph, order, shape)),
      groups(shape == BuildGraph::Coalesced ? folded_groups(source_graph) : FoldedGroups{}),
      budget(node_budget(settings)),
      bdd{std::make_unique<BddManager>(&budget, size_hint), kFalse, event_ids(tree)},
      q(event_probabilities_if_given(tree)),
      builder(graph, *bdd.manager, q ? &*q : nullptr, BuildCollection{true},
              shape == BuildGraph::Coalesced ? &groups : nullptr) {}

std::unique_ptr<OrderedDiagram> race_orders(const Tree& tree, const CompiledTree& graph,
                                            std::vector<std::uint32_t> first_order, const EngineSettings& settings,
                                            RaceSteps steps, RaceGraphs graphs) {
  const std::uint64_t whole = settings.max_bdd_steps;
  auto first =
      std::make_unique<OrderedDiagram>(tree, graph, std::move(first_order), settings, graph.size(), graphs.first);
  // The first round, smallest first alone: most trees end here.
  {
    const Attempt a = advance(*first, steps.first, whole);
    if (a.outcome == Outcome::Built) return first;
    if (a.outcome != Outcome::Unfinished) std::rethrow_exception(a.exception);
  }
  // The rounds after it, up to the last (or the step budget).
  std::vector<std::uint64_t> rounds;
  for (std::uint64_t allowance = steps.first; allowance < steps.last && allowance < whole;) {
    allowance *= 2;
    rounds.push_back(allowance);
  }
  // The other order joins with tables of the size it grows to, as it
  // mostly drops out; where both rules give the same order there is
  // nothing to race.
  std::vector<std::uint32_t> second_order = structural_event_order(graph, OrderRule::LargestFirst);
  const bool raced = !rounds.empty() && second_order != first->order;
  // Past the last round the first order, where still alive, goes on with the
  // whole budget: its thread does so at once.
  std::vector<std::uint64_t> first_allowances = rounds;
  first_allowances.push_back(whole);
  Entrant smallest(std::move(first), std::move(first_allowances), whole);
  // The second round's build of the first order on this thread too: many
  // trees end there, and start no thread (whose first steps would fault in
  // its stack and find the diagram in another core's cache).
  {
    const Attempt a = smallest.attempt(0);
    if (a.outcome == Outcome::Built) return smallest.take();
    if (a.outcome == Outcome::Error) std::rethrow_exception(a.exception);
  }
  std::unique_ptr<Entrant> second;
  if (raced)
    second = std::make_unique<Entrant>(
        std::make_unique<OrderedDiagram>(tree, graph, std::move(second_order), settings, 0, graphs.second), rounds,
        whole);
  // On one core the threads would only share it, each order's rounds run
  // ahead of being read as extra work.
  if (steps.on_threads && std::thread::hardware_concurrency() != 1) {
    smallest.start();
    if (second) second->start();
  }

  // The rounds read in the order in which one thread would have run them:
  // smallest first, then largest first, in each round; the first build to
  // finish wins.
  std::exception_ptr first_failure, second_failure;
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    if (!first_failure) {
      Attempt a = smallest.attempt(i);
      if (a.outcome == Outcome::Built) return smallest.take();
      if (a.outcome == Outcome::Error) std::rethrow_exception(a.exception);
      if (a.outcome == Outcome::Failed) first_failure = a.exception;
    }
    if (second && !second_failure) {
      Attempt a = second->attempt(i);
      if (a.outcome == Outcome::Built) return second->take();
      if (a.outcome == Outcome::Error) std::rethrow_exception(a.exception);
      if (a.outcome == Outcome::Failed) second_failure = a.exception;
    }
    if (first_failure && (!second || second_failure)) std::rethrow_exception(first_failure);
  }
  // None finished within the race: the first order alive goes on alone
  // with the whole budget, the other dropped unfinished (its memory first).
  if (!first_failure) {
    if (second) second->drop();
    const Attempt a = smallest.attempt(rounds.size());
    if (a.outcome == Outcome::Built) return smallest.take();
    std::rethrow_exception(a.exception);
  }
  smallest.drop();
  if (!second) std::rethrow_exception(first_failure);
  std::unique_ptr<OrderedDiagram> alone = second->take();
  const Attempt a = advance(*alone, whole, whole);
  if (a.outcome == Outcome::Built) return alone;
  std::rethrow_exception(a.outcome == Outcome::Error ? a.exception : first_failure);
}

}  // namespace kolve
