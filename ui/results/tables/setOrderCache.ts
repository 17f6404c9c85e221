// The all-sets dialog's orders of one result's sets, kept as long as the
// result: every order the dialog finishes is kept for its next opening, and
// the order it opens with is made ahead, a slice per task between frames, soon
// after the list that opens the dialog is drawn, so that opening it sorts
// nothing (100,000 sets take 40-60 ms to sort, more than a frame).
import { SLICE_MS, SlicedTask, runSliced } from "../slicedWork";
import { initialSetSort, sortedSets, type SetSort } from "./setOrders";

type Sets = readonly (readonly string[])[];

interface Orders {
  probabilities: readonly number[] | undefined;
  /** Finished orders by `sortId`. */
  done: Map<string, Uint32Array>;
  /** The opening order in the making, and what runs it ahead (null once the dialog runs it). */
  opening: SlicedTask<Uint32Array> | null;
  stopAhead: (() => void) | null;
}

const bySets = new WeakMap<Sets, Orders>();

/** Slices of the work done ahead are shorter: the page it runs under may still be drawing. */
const AHEAD_SLICE_MS = SLICE_MS / 2;

const sortId = (s: SetSort) => s.key + ":" + s.direction;

function ordersOf(sets: Sets, probabilities: readonly number[] | undefined): Orders {
  let o = bySets.get(sets);
  if (!o || o.probabilities !== probabilities) {
    o?.stopAhead?.();
    o = { probabilities, done: new Map(), opening: null, stopAhead: null };
    bySets.set(sets, o);
  }
  return o;
}

/** A finished order of the sets, if one was kept. */
export function keptOrder(sets: Sets, probabilities: readonly number[] | undefined, sort: SetSort): Uint32Array | undefined {
  return ordersOf(sets, probabilities).done.get(sortId(sort));
}

export function keepOrder(sets: Sets, probabilities: readonly number[] | undefined, sort: SetSort, order: Uint32Array): void {
  ordersOf(sets, probabilities).done.set(sortId(sort), order);
}

function openingTask(o: Orders, sets: Sets): SlicedTask<Uint32Array> {
  if (!o.opening) {
    const initial = initialSetSort(!!o.probabilities);
    const task = new SlicedTask(sortedSets(sets, o.probabilities, initial, null));
    o.opening = task;
  }
  return o.opening;
}

/**
 * The task that makes the dialog's opening order, for the dialog to run: the
 * one begun ahead (which stops running on its own), or a new one. It is done
 * at once when the order was made before.
 */
export function openingOrderTask(sets: Sets, probabilities: readonly number[] | undefined): SlicedTask<Uint32Array> {
  const o = ordersOf(sets, probabilities);
  o.stopAhead?.();
  o.stopAhead = null;
  return openingTask(o, sets);
}

/**
 * Makes the opening order ahead, starting after `delayMs`, a slice per task;
 * the returned function stops it (what was done is kept for the dialog).
 */
export function prepareOpeningOrder(sets: Sets, probabilities: readonly number[] | undefined, delayMs: number): () => void {
  const o = ordersOf(sets, probabilities);
  if (o.opening?.done || o.stopAhead) return () => {};
  let stopSlices: (() => void) | null = null;
  const timer = setTimeout(() => {
    const task = openingTask(o, sets);
    stopSlices = runSliced(
      task,
      (order) => {
        keepOrder(sets, probabilities, initialSetSort(!!probabilities), order);
        if (o.stopAhead === stop) o.stopAhead = null;
      },
      AHEAD_SLICE_MS,
    );
  }, delayMs);
  const stop = () => {
    clearTimeout(timer);
    stopSlices?.();
    if (o.stopAhead === stop) o.stopAhead = null;
  };
  o.stopAhead = stop;
  return stop;
}
