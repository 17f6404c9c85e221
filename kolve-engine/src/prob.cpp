// Probabilities on the BDD and the importance measures derived from them.
#include "kolve/prob.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kolve/engine_error.hpp"
#include "kolve/importance.hpp"

namespace kolve {

namespace {
double failure_probability(double rate, double t) { return 1.0 - std::exp((-rate) * t); }
}  // namespace

ProbabilityVector event_probabilities(const std::vector<BasicEvent>& events, std::optional<double> task_time) {
  return event_probabilities_at(events, task_time.value_or(0.0));
}

ProbabilityVector event_probabilities_at(const std::vector<BasicEvent>& events, double t) {
  ProbabilityVector q;
  q.reserve(events.size());
  for (const BasicEvent& e : events) {
    if (e.rate) {
      q.push_back(failure_probability(*e.rate, t));
    } else if (e.prob) {
      q.push_back(*e.prob);
    } else {
      throw InternalError("事件缺少概率：" + e.id);
    }
  }
  return q;
}

ProbabilityVector rate_probabilities_at(const std::vector<BasicEvent>& events, double t) {
  ProbabilityVector q;
  q.reserve(events.size());
  for (const BasicEvent& e : events) {
    if (!e.rate) throw InternalError("事件缺少失效率：" + e.id);
    q.push_back(failure_probability(*e.rate, t));
  }
  return q;
}

std::vector<std::string> find_missing_prob_events(const std::vector<BasicEvent>& events) {
  std::vector<std::string> ids;
  for (const BasicEvent& e : events) {
    if (!e.prob && !e.rate) ids.push_back(e.id);
  }
  return ids;
}

std::optional<ProbabilityVector> event_probabilities_if_given(const Tree& tree) {
  if (!find_missing_prob_events(tree.events).empty()) return std::nullopt;
  return event_probabilities(tree.events, tree.task_time);
}

// ------------------------------------------------------------- CompactBdd

CompactBdd::CompactBdd(const BddManager& manager, const std::vector<NodeId>& roots) {
  std::vector<NodeId> nodes;
  {
    // Descending variable; within a variable ascending id (a counting sort).
    const std::vector<NodeId> reached = reachable_nodes(manager, roots);
    std::uint32_t top_var = 0;
    for (NodeId id : reached) top_var = std::max(top_var, manager.var(id) + 1);
    std::vector<std::size_t> start(top_var, 0);
    for (NodeId id : reached) ++start[top_var - 1 - manager.var(id)];
    std::size_t sum = 0;
    for (auto& s : start) {
      const std::size_t count = s;
      s = sum;
      sum += count;
    }
    nodes.resize(reached.size());
    for (NodeId id : reached) nodes[start[top_var - 1 - manager.var(id)]++] = id;
  }
  std::vector<std::uint32_t> local(manager.size(), 0);
  local[kTrue] = 1;
  var_.assign(2, kTerminalVar);
  lo_.assign(2, 0);
  hi_.assign(2, 0);
  var_.reserve(nodes.size() + 2);
  lo_.reserve(nodes.size() + 2);
  hi_.reserve(nodes.size() + 2);
  for (NodeId id : nodes) {
    local[id] = static_cast<std::uint32_t>(var_.size());
    var_.push_back(manager.var(id));
    lo_.push_back(local[manager.lo(id)]);
    hi_.push_back(local[manager.hi(id)]);
  }
  for (NodeId r : roots) roots_.emplace(r, local[r]);
  std::uint32_t max_var = 0;
  for (std::size_t k = 2; k < var_.size(); ++k) max_var = std::max(max_var, var_[k] + 1);
  first_at_or_below_.assign(max_var + 1, var_.size());
  // var_ descends from index 2 on; for each v find the first index with var <= v.
  std::size_t k = 2;
  for (std::uint32_t v = max_var + 1; v-- > 0;) {
    while (k < var_.size() && var_[k] > v) ++k;
    first_at_or_below_[v] = k;
  }
}

std::uint32_t CompactBdd::local(NodeId id) const {
  if (auto it = roots_.find(id); it != roots_.end()) return it->second;
  throw InternalError("CompactBdd: 未登记的根节点");
}

bool CompactBdd::depends_on(std::uint32_t v) const {
  if (v >= first_at_or_below_.size()) return false;
  const std::size_t k = first_at_or_below_[v];
  return k < var_.size() && var_[k] == v;
}

void CompactBdd::evaluate(const ProbabilityVector& q, std::vector<double>& out) const {
  out.resize(var_.size());
  out[0] = 0.0;
  out[1] = 1.0;
  for (std::size_t k = 2; k < var_.size(); ++k) {
    const double p = q[var_[k]];
    out[k] = out[hi_[k]] * p + out[lo_[k]] * (1.0 - p);
  }
}

void CompactBdd::start_sweep(const std::vector<double>& base) {
  sweep_.resize(base.size());
  for (std::size_t k = 0; k < base.size(); ++k) sweep_[k] = {base[k], base[k]};
  sweep_last_ = -1;
}

std::pair<double, double> CompactBdd::conditional(const ProbabilityVector& q, std::uint32_t i, std::uint32_t node) {
  if (static_cast<std::int64_t>(i) <= sweep_last_ || sweep_.size() != var_.size()) {
    throw InternalError("条件概率须按事件顺序逐个计算");
  }
  sweep_last_ = i;
  const std::size_t start = i < first_at_or_below_.size() ? first_at_or_below_[i] : 2;
  ConditionalPair* p_at = sweep_.data();
  if (node < start) return {p_at[node].one, p_at[node].zero};  // the node lies below variable i
  // Entries below `start` were never written in this sweep (i increases, so
  // the visited range only grows downwards): they still hold the base values.
  // Nodes on variable i itself: P(hi) * 1 + P(lo) * 0 and P(hi) * 0 + P(lo) * 1.
  std::size_t k = start;
  const std::size_t end = var_.size();
  const std::uint32_t* var = var_.data();
  const std::uint32_t* lo = lo_.data();
  const std::uint32_t* hi = hi_.data();
  for (; k < end && k <= node && var[k] == i; ++k) {
    const ConditionalPair h = p_at[hi[k]], l = p_at[lo[k]];
    p_at[k] = {h.one * 1.0 + l.one * (1.0 - 1.0), h.zero * 0.0 + l.zero * (1.0 - 0.0)};
  }
  const double* qv = q.data();
  for (; k <= node; ++k) {
    const double p = qv[var[k]];
    const ConditionalPair h = p_at[hi[k]], l = p_at[lo[k]];
    p_at[k] = {h.one * p + l.one * (1.0 - p), h.zero * p + l.zero * (1.0 - p)};
  }
  return {p_at[node].one, p_at[node].zero};
}

std::vector<std::pair<double, double>> CompactBdd::all_conditionals(const ProbabilityVector& q,
                                                                    const std::vector<double>& base, std::uint32_t node,
                                                                    std::size_t variables) const {
  if (base.size() != var_.size()) throw InternalError("条件概率须先求各节点概率");
  std::vector<std::pair<double, double>> out(variables, {base[node], base[node]});
  if (node < 2) return out;
  // Probability of reaching each node from `node`: parents have larger
  // local indices than their children.
  std::vector<double> reach(var_.size(), 0.0);
  reach[node] = 1.0;
  // Paths that leave a node on variable a for a child on variable b (the
  // terminals lie below every variable) pass levels a + 1 .. b - 1 without
  // testing them: ranges added into a tree over the levels, read back per
  // level as the sum along its leaf's path.
  std::size_t width = 1;
  while (width < variables) width *= 2;
  std::vector<double> passing(2 * width, 0.0);
  const auto add_range = [&](std::size_t first, std::size_t last, double value) {  // [first, last)
    for (first += width, last += width; first < last; first /= 2, last /= 2) {
      if (first & 1) passing[first++] += value;
      if (last & 1) passing[--last] += value;
    }
  };
  const auto level_of = [&](std::uint32_t k) -> std::size_t { return k < 2 ? variables : var_[k]; };
  std::vector<double> tested_one(variables, 0.0), tested_zero(variables, 0.0);
  for (std::size_t k = node + 1; k-- > 2;) {
    const double r = reach[k];
    if (r == 0.0) continue;
    const std::uint32_t v = var_[k];
    if (v >= variables) throw InternalError("条件概率变量超出事件表");
    const double p = q[v];
    const std::uint32_t h = hi_[k], l = lo_[k];
    tested_one[v] += r * base[h];
    tested_zero[v] += r * base[l];
    const double through_hi = r * p, through_lo = r * (1.0 - p);
    reach[h] += through_hi;
    reach[l] += through_lo;
    if (level_of(h) > v + 1) add_range(v + 1, level_of(h), through_hi * base[h]);
    if (level_of(l) > v + 1) add_range(v + 1, level_of(l), through_lo * base[l]);
  }
  // Levels above the root's variable are passed by the root itself.
  const std::size_t top = var_[node];
  for (std::size_t i = 0; i < variables; ++i) {
    if (i < top) continue;  // P1 = P0 = P there
    double s = 0.0;
    for (std::size_t at = i + width; at >= 1; at /= 2) s += passing[at];
    out[i] = {s + tested_one[i], s + tested_zero[i]};
  }
  return out;
}

// ------------------------------------------------------------ measures

double probability(const Bdd& bdd, NodeId node, const ProbabilityVector& q) {
  if (node == kFalse) return 0.0;
  if (node == kTrue) return 1.0;
  CompactBdd compact(*bdd.manager, {node});
  std::vector<double> values;
  compact.evaluate(q, values);
  return values[compact.local(node)];
}

std::pair<double, double> conditional_probabilities(const Bdd& bdd, NodeId node, const ProbabilityVector& q,
                                                    std::uint32_t i) {
  ProbabilityVector one = q, zero = q;
  one.at(i) = 1.0;
  zero.at(i) = 0.0;
  return {probability(bdd, node, one), probability(bdd, node, zero)};
}

std::vector<ImportanceEntry> structural_importance_list(const Bdd& bdd) {
  CompactBdd compact(*bdd.manager, {bdd.root});
  return structural_importance_list(bdd, compact);
}

std::vector<ImportanceEntry> structural_importance_list(const Bdd& bdd, CompactBdd& compact) {
  const ProbabilityVector half(bdd.var_names.size(), 0.5);
  std::vector<double> base;
  compact.evaluate(half, base);
  const std::uint32_t root = compact.local(bdd.root);
  const std::vector<double> derivative = birnbaum_by_variable(compact, half, base, root, bdd.var_names.size());
  std::vector<ImportanceEntry> rows;
  rows.reserve(bdd.var_names.size());
  for (std::uint32_t i = 0; i < bdd.var_names.size(); ++i) rows.push_back({bdd.var_names[i], derivative[i]});
  return rows;
}

ImportanceLists importance_lists(const Bdd& bdd, const ProbabilityVector& q, double* top_probability) {
  CompactBdd compact(*bdd.manager, {bdd.root});
  return importance_lists(bdd, compact, q, top_probability);
}

ImportanceLists importance_lists(const Bdd& bdd, CompactBdd& compact, const ProbabilityVector& q,
                                 double* top_probability) {
  if (q.size() < bdd.var_names.size()) throw InternalError("概率向量短于变量数");
  std::vector<double> base;
  compact.evaluate(q, base);
  const std::uint32_t root = compact.local(bdd.root);
  const double P = base[root];
  if (top_probability != nullptr) *top_probability = P;
  // Every measure from the derivative B = P1 - P0, since P = q P1 + (1 - q) P0
  // gives P - P0 = q B and P1 - P = (1 - q) B: no measure subtracts two whole
  // probabilities, so none leaves its range, and a variable the diagram does
  // not test has B = 0 exactly and with it FV 0, RAW 1 and RRW 1.
  const std::vector<double> birnbaum = birnbaum_by_variable(compact, q, base, root, bdd.var_names.size());
  // P0 where q B is most of P (P - q B would cancel): from the conditional
  // probabilities, each a sum of products.
  std::vector<std::pair<double, double>> conditionals;
  ImportanceLists lists;
  for (auto* list : {&lists.birnbaum, &lists.fussell_vesely, &lists.raw, &lists.rrw})
    list->reserve(bdd.var_names.size());
  for (std::uint32_t i = 0; i < bdd.var_names.size(); ++i) {
    const std::string& id = bdd.var_names[i];
    const double B = birnbaum[i];
    const double qi = q[i];
    lists.birnbaum.push_back({id, B});
    const double reducible = qi * B;  // P - P0
    lists.fussell_vesely.push_back({id, P > 0.0 ? std::clamp(reducible / P, 0.0, 1.0) : 0.0});
    if (P > 0.0) {
      const double raw = 1.0 + ((1.0 - qi) * B) / P;
      if (std::isfinite(raw)) lists.raw.push_back({id, raw});
      double P0 = P - reducible;
      if (reducible > 0.5 * P) {
        if (conditionals.empty()) conditionals = compact.all_conditionals(q, base, root, bdd.var_names.size());
        P0 = std::min(conditionals[i].second, P);
      }
      if (P0 > 0.0) {
        const double rrw = std::max(P / P0, 1.0);
        if (std::isfinite(rrw)) lists.rrw.push_back({id, rrw});
      }
    }
  }
  return lists;
}

namespace {
std::vector<double> products(const CutSetList& cut_sets, const std::vector<double>& q_of,
                             const std::vector<bool>& known) {
  std::vector<double> out;
  out.reserve(cut_sets.size());
  for (std::size_t k = 0; k < cut_sets.size(); ++k) {
    double x = 1.0;
    cut_sets.for_each_event(k, [&](std::uint32_t p) {
      if (!known[p]) throw InternalError("割集事件不在事件表中：" + cut_sets.table()[p]);
      x *= q_of[p];
    });
    out.push_back(x);
  }
  return out;
}
}  // namespace

std::vector<double> cut_set_probabilities(const CutSetList& cut_sets, const std::vector<std::string>& var_names,
                                          const ProbabilityVector& q) {
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t j = 0; j < var_names.size(); ++j) position.try_emplace(var_names[j], j);
  // The probability of each id of the family's table, looked up once.
  const std::vector<std::string>& table = cut_sets.table();
  std::vector<double> q_of(table.size());
  std::vector<bool> known(table.size(), false);
  for (std::size_t p = 0; p < table.size(); ++p) {
    auto it = position.find(table[p]);
    if (it != position.end() && it->second < q.size()) {
      q_of[p] = q[it->second];
      known[p] = true;
    }
  }
  return products(cut_sets, q_of, known);
}

std::vector<double> cut_set_probabilities(const CutSetList& cut_sets, const std::vector<std::uint32_t>& position_of_var,
                                          const ProbabilityVector& q) {
  const std::size_t n = cut_sets.table().size();
  std::vector<double> q_of(n);
  std::vector<bool> known(n, false);
  // The first variable of an id gives its probability.
  for (std::size_t v = 0; v < position_of_var.size() && v < q.size(); ++v) {
    const std::uint32_t p = position_of_var[v];
    if (p < n && !known[p]) {
      q_of[p] = q[v];
      known[p] = true;
    }
  }
  return products(cut_sets, q_of, known);
}

}  // namespace kolve
