// The report's reference list, chosen by what the analysis did.

const STANDARDS = [
  "GB/T 7829—1987. 故障树分析程序. 北京: 中国标准出版社, 1987.",
  "IEC 61025:2006. Fault tree analysis (FTA), Edition 2.0. Geneva: International Electrotechnical Commission, 2006.",
  "Vesely W E, Goldberg F F, Roberts N H, et al. Fault Tree Handbook: NUREG-0492. Washington, D.C.: U.S. Nuclear Regulatory Commission, 1981.",
];
const STATIC_ALGORITHMS = [
  "Bryant R E. Graph-based algorithms for Boolean function manipulation. IEEE Transactions on Computers, 1986, C-35(8): 677-691.",
  "Rauzy A. New algorithms for fault trees analysis. Reliability Engineering & System Safety, 1993, 40(3): 203-211.",
];
const IMPORTANCE = [
  "Birnbaum Z W. On the importance of different components in a multicomponent system. In: Krishnaiah P R, ed. Multivariate Analysis II. New York: Academic Press, 1969: 581-592.",
  "Fussell J B. How to hand-calculate system reliability and safety characteristics. IEEE Transactions on Reliability, 1975, R-24(3): 169-174.",
  "Vesely W E. A time-dependent methodology for fault tree evaluation. Nuclear Engineering and Design, 1970, 13(2): 337-360.",
];
const DYNAMIC = [
  "Dugan J B, Bavuso S J, Boyd M A. Dynamic fault-tree models for fault-tolerant computer systems. IEEE Transactions on Reliability, 1992, 41(3): 363-377.",
  "Montani S, Portinale L, Bobbio A, et al. A tool for automatically translating dynamic fault trees into dynamic Bayesian networks. In: Annual Reliability and Maintainability Symposium (RAMS). 2006: 434-441.",
  "Tang Z, Dugan J B. Minimal cut set/sequence generation for dynamic fault trees. In: Annual Reliability and Maintainability Symposium (RAMS). 2004: 207-213.",
];
const MARKOV = [
  "Jensen A. Markoff chains as an aid in the study of Markoff processes. Skandinavisk Aktuarietidskrift, 1953, 36: 87-91.",
  "Fox B L, Glynn P W. Computing Poisson probabilities. Communications of the ACM, 1988, 31(4): 440-445.",
];
const MONTE_CARLO = [
  "Gillespie D T. Exact stochastic simulation of coupled chemical reactions. The Journal of Physical Chemistry, 1977, 81(25): 2340-2361.",
  "Rao K D, Gopika V, Sanyasi Rao V V S, et al. Dynamic fault tree analysis using Monte Carlo simulation in probabilistic safety assessment. Reliability Engineering & System Safety, 2009, 94(4): 872-883.",
];

/** Only the methods the analysis used: no BDD or importance papers for a Monte Carlo run of a static tree. */
export function referencesOf(facts: {
  dynamic: boolean;
  quantitative: boolean;
  estimate: boolean;
  cutSetsComputed: boolean;
  probabilityImportance: boolean;
}): string[] {
  const list = [...STANDARDS];
  if (!facts.dynamic && facts.cutSetsComputed) list.push(...STATIC_ALGORITHMS);
  if (facts.quantitative && !facts.dynamic && facts.probabilityImportance) list.push(...IMPORTANCE);
  if (facts.dynamic) {
    list.push(...DYNAMIC);
    if (!facts.estimate) list.push(...MARKOV);
  }
  if (facts.estimate) list.push(...MONTE_CARLO);
  return list.map((entry, i) => `[${i + 1}] ${entry}`);
}
