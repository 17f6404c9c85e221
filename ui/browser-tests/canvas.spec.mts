// Real-browser checks of the tree canvas and the property panel: the whole
// application over a mock native side, driven with the mouse and keys.
// Screenshots of every template on the canvas are left in
// $KOLVE_BROWSER_OUT (default: <tmp>/kolve-ui-browser) for a look.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type * as CanvasHarness from "./canvasHarness";
import { type Session, harnessBundle, openSession } from "./browser.mjs";

declare global {
  interface Window {
    kolveCanvas: typeof CanvasHarness;
  }
}

const OUT = process.env.KOLVE_BROWSER_OUT ?? join(tmpdir(), "kolve-ui-browser");

let session: Session;
let page: Page;

async function fresh(): Promise<void> {
  await page.evaluate(() => {
    const s = window.kolveCanvas.stores;
    for (const id of [...s.doc.getState().order]) s.doc.getState().closeTab(id);
    s.doc.getState().newTab();
  });
  await page.waitForSelector('[data-testid="tree-canvas"] [data-node-id="T"]');
  await page.waitForTimeout(350);
}

async function at(id: string, nth = 0): Promise<{ x: number; y: number }> {
  const p = await page.evaluate(([i, n]) => window.kolveCanvas.nodeScreen(i, n), [id, nth] as const);
  expect(p, `node ${id} is drawn`).not.toBeNull();
  return p!;
}

async function children(id: string): Promise<string[]> {
  return page.evaluate((i) => window.kolveCanvas.project()?.tree.nodes[i]?.children ?? [], id);
}

async function depth(): Promise<{ past: number; future: number }> {
  return page.evaluate(() => window.kolveCanvas.historyDepth());
}

/** Opens the node menu with the add button of a gate and clicks an entry. */
async function addThroughMenu(gateId: string, entry: string): Promise<void> {
  const p = await at(gateId);
  await page.mouse.move(p.x, p.y);
  await page.waitForSelector(`[data-handle="add"][data-id="${gateId}"]`);
  const add = await page.evaluate((g) => window.kolveCanvas.elementCentre(`[data-handle="add"][data-id="${g}"]`), gateId);
  await page.mouse.move(add!.x, add!.y);
  await page.mouse.down();
  await page.mouse.up();
  await page.getByRole("menu", { name: "节点菜单" }).getByRole("menuitem", { name: entry, exact: true }).click();
  await page.waitForTimeout(320);
}

/** Draws a wire from a gate's connect port onto a target node and picks an entry of the wire menu. */
async function wire(gateId: string, targetId: string, entry: "移动" | "引用"): Promise<void> {
  const g = await at(gateId);
  await page.mouse.move(g.x, g.y);
  await page.waitForSelector(`[data-handle="port"][data-id="${gateId}"]`);
  const port = await page.evaluate((id) => window.kolveCanvas.elementCentre(`[data-handle="port"][data-id="${id}"] circle`), gateId);
  await page.mouse.move(port!.x, port!.y);
  await page.mouse.down();
  const t = await at(targetId);
  await page.mouse.move((port!.x + t.x) / 2, (port!.y + t.y) / 2, { steps: 4 });
  await page.mouse.move(t.x, t.y, { steps: 4 });
  await page.mouse.up();
  await page.getByRole("menu", { name: "连线菜单" }).getByRole("menuitem", { name: entry }).click();
  await page.waitForTimeout(320);
}

async function click(id: string, modifiers: ("Control" | "Shift")[] = []): Promise<void> {
  const p = await at(id);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(p.x, p.y);
  for (const m of modifiers) await page.keyboard.up(m);
}

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  session = await openSession(await harnessBundle("browser-tests/canvasHarness.tsx", "kolveCanvas"));
  page = session.page;
  await page.evaluate(() => window.kolveCanvas.mount());
});

afterAll(async () => {
  await session?.close();
});

describe("building a tree with the mouse", () => {
  it("adds children, links, moves, resizes, deletes with confirmation, and undoes back to the empty project", async () => {
    await fresh();
    const empty = await page.evaluate(() => window.kolveCanvas.project());
    expect(await depth()).toEqual({ past: 0, future: 0 });

    await addThroughMenu("T", "基本事件");
    await addThroughMenu("T", "中间事件");
    await addThroughMenu("T", "基本事件");
    expect(await children("T")).toEqual(["X1", "M1", "X2"]);
    await addThroughMenu("M1", "未展开事件");
    expect(await children("M1")).toEqual(["D1"]);
    expect(await depth()).toEqual({ past: 4, future: 0 });

    // A reference: X1 becomes a second, shared child under M1.
    await wire("M1", "X1", "引用");
    expect(await children("M1")).toEqual(["D1", "X1"]);
    expect(await children("T")).toEqual(["X1", "M1", "X2"]);
    await expect.poll(() => page.locator('[data-node-id="X1"]').count()).toBe(2);
    expect(await page.locator('[data-node-id="X1"] >> text=×2').count()).toBe(2);

    // A move: X2 leaves the top for M1.
    await wire("M1", "X2", "移动");
    expect(await children("T")).toEqual(["X1", "M1"]);
    expect(await children("M1")).toEqual(["D1", "X1", "X2"]);
    expect(await depth()).toEqual({ past: 6, future: 0 });

    // A wire dropped on nothing changes nothing.
    const g = await at("M1");
    await page.mouse.move(g.x, g.y);
    const port = await page.evaluate(() => window.kolveCanvas.elementCentre('[data-handle="port"][data-id="M1"] circle'));
    await page.mouse.move(port!.x, port!.y);
    await page.mouse.down();
    await page.mouse.move(port!.x + 300, port!.y + 300, { steps: 5 });
    await page.mouse.up();
    expect(await depth()).toEqual({ past: 6, future: 0 });

    // Resizing M1's box: one undo step; a click on the handle without movement records none.
    await click("M1");
    const handle = await page.evaluate(() => window.kolveCanvas.elementCentre('[data-handle="resize"][data-id="M1"]'));
    expect(handle).not.toBeNull();
    await page.mouse.move(handle!.x, handle!.y);
    await page.mouse.down();
    await page.mouse.up();
    expect(await depth()).toEqual({ past: 6, future: 0 });
    await page.mouse.move(handle!.x, handle!.y);
    await page.mouse.down();
    await page.mouse.move(handle!.x + 20, handle!.y, { steps: 5 });
    await page.mouse.move(handle!.x + 40, handle!.y, { steps: 5 });
    await page.mouse.up();
    const width = await page.evaluate(() => window.kolveCanvas.project()?.tree.nodes.M1.width);
    expect(width).toBeGreaterThan(112);
    expect(await depth()).toEqual({ past: 7, future: 0 });
    // Undo returns to the node without its own width.
    await page.evaluate(() => window.kolveCanvas.stores.doc.getState().undo());
    expect(await page.evaluate(() => window.kolveCanvas.project()?.tree.nodes.M1.width)).toBeUndefined();
    await page.evaluate(() => window.kolveCanvas.stores.doc.getState().redo());

    // A drag that returns to the preset size keeps following the preset: no step.
    await click("X1");
    const rh = await page.evaluate(() => window.kolveCanvas.elementCentre('[data-handle="resize"][data-id="X1"]'));
    await page.mouse.move(rh!.x, rh!.y);
    await page.mouse.down();
    await page.mouse.move(rh!.x + 30, rh!.y + 30, { steps: 5 });
    await page.mouse.move(rh!.x, rh!.y, { steps: 5 });
    await page.mouse.up();
    expect(await page.evaluate(() => window.kolveCanvas.project()?.tree.nodes.X1.radius)).toBeUndefined();
    expect(await depth()).toEqual({ past: 7, future: 0 });

    // Deleting M1 (three children) from the property panel asks first.
    await click("M1");
    await page.getByRole("button", { name: "删除节点" }).click();
    const dialog = page.getByRole("dialog", { name: "删除确认" });
    await expect.poll(() => dialog.count()).toBe(1);
    expect(await dialog.textContent()).toContain("删除 M1 ?");
    expect(await dialog.textContent()).toContain("有 3 个子节点");
    await dialog.getByRole("button", { name: "删除整棵子树" }).click();
    expect(await children("T")).toEqual(["X1"]);
    expect(await page.evaluate(() => Object.keys(window.kolveCanvas.project()!.tree.nodes))).toEqual(["T", "X1"]);
    expect(await depth()).toEqual({ past: 8, future: 0 });

    // Delete key on a selected leaf.
    await click("X1");
    await page.keyboard.press("Delete");
    expect(await children("T")).toEqual([]);

    const undone = await page.evaluate(() => window.kolveCanvas.undoAll());
    expect(undone).toBe(9);
    expect(await page.evaluate(() => window.kolveCanvas.project())).toEqual(empty);
    await page.screenshot({ path: join(OUT, "canvas-undone.png") });
  });

  it("adds a sibling with Tab and a child with Enter, and fits with F", async () => {
    await fresh();
    await page.evaluate(() => window.kolveCanvas.stores.ui.getState().setLastKind("intermediate"));
    await click("T");
    await page.keyboard.press("Enter");
    expect(await children("T")).toEqual(["M1"]);
    await page.waitForTimeout(300);
    await click("M1");
    await page.keyboard.press("Tab");
    expect(await children("T")).toEqual(["M1", "M2"]);
    // Enter with two paths selected adds nothing.
    await click("M1", ["Control"]);
    await page.keyboard.press("Enter");
    expect(await children("T")).toEqual(["M1", "M2"]);
    await page.keyboard.press("f");
    await page.waitForTimeout(300);
    expect(Number((await page.evaluate(() => window.kolveCanvas.zoomText())).replace("%", ""))).toBeLessThanOrEqual(130);
  });
});

describe("camera", () => {
  it("keeps the wheel zoom at 2.5 at most and pans by dragging the background", async () => {
    await fresh();
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 40; i++) await page.mouse.wheel(0, -100);
    await expect.poll(() => page.evaluate(() => window.kolveCanvas.zoomText())).toBe("250%");
    // A fit after the wheel, then one wheel step: the zoom moves in the wheel's direction only.
    await page.getByRole("button", { name: "适应窗口" }).click();
    await page.waitForTimeout(320);
    const fitted = Number((await page.evaluate(() => window.kolveCanvas.zoomText())).replace("%", ""));
    await page.mouse.wheel(0, 100);
    await page.waitForTimeout(50);
    const after = Number((await page.evaluate(() => window.kolveCanvas.zoomText())).replace("%", ""));
    expect(after).toBeLessThanOrEqual(fitted);
    await page.waitForTimeout(300);
    const before = await page.evaluate(() => window.kolveCanvas.cameraTransform());
    await page.mouse.move(box.x + 40, box.y + 40);
    await page.mouse.down();
    await page.mouse.move(box.x + 140, box.y + 90, { steps: 5 });
    await page.mouse.up();
    await expect.poll(() => page.evaluate(() => window.kolveCanvas.cameraTransform())).not.toBe(before);
    expect(await depth()).toEqual({ past: 0, future: 0 });
  });

  it("shares one shadow per layer while a large tree moves and gives every node its own again at rest", async () => {
    await page.evaluate(() => window.kolveCanvas.openGenerated(1000));
    await page.waitForTimeout(500);
    // Fitted, the tree is drawn as plain shapes; zoomed in, with its shadows.
    const view = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    await page.mouse.move(view.x + view.width / 2, view.y + view.height / 2);
    for (let i = 0; i < 10; i++) await page.mouse.wheel(0, -100);
    await page.waitForSelector('svg:not([data-moving]) [data-scene][data-detail="full"]');
    const filters = () =>
      page.evaluate(() => {
        const canvas = document.querySelector('[data-testid="tree-canvas"]')!;
        // a node's own shadow is drawn by bands behind its shape, shown or not
        const own = canvas.querySelector("[data-key] g[data-node-shadow]")!;
        const shared = canvas.querySelector("g[data-shadows]")!;
        return { own: getComputedStyle(own).display, shared: getComputedStyle(shared).filter };
      });
    expect(await filters()).toEqual({ own: "inline", shared: "none" });
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    await page.mouse.move(box.x + 8, box.y + 8);
    await page.mouse.down();
    await page.mouse.move(box.x + 60, box.y + 40, { steps: 3 });
    expect(await filters()).toEqual({ own: "none", shared: 'url("#nodeShadow")' });
    await page.mouse.up();
    await expect.poll(filters).toEqual({ own: "inline", shared: "none" });
  });

  it("selects with a Ctrl rectangle and opens the background menu that makes a floating FDEP gate", async () => {
    await page.evaluate(() => window.kolveCanvas.openTemplate(window.kolveCanvas.templateIds()[0]));
    await page.waitForTimeout(600);
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    await page.keyboard.down("Control");
    await page.mouse.move(box.x + 8, box.y + 8);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 8, box.y + box.height - 60, { steps: 6 });
    await page.mouse.up();
    await page.keyboard.up("Control");
    const selected = await page.evaluate(() => {
      const s = window.kolveCanvas.stores.doc.getState();
      return s.docs[s.activeId].selectedPaths.length;
    });
    expect(selected).toBeGreaterThan(3);
    expect(await page.getByTestId("property-panel").textContent()).toContain(`已选 ${selected} 个节点`);

    await page.mouse.click(box.x + 30, box.y + box.height - 30, { button: "right" });
    await page.getByRole("menuitem", { name: "新建功能相关门（FDEP）" }).click();
    const roots = await page.evaluate(() => Object.keys(window.kolveCanvas.project()?.floatingRoots ?? {}));
    expect(roots.length).toBe(1);
  });
});

describe("a large tree, drawn only where the view is", () => {
  /** Drags the background (or a node, outside the free layout) by (dx, dy) pixels. */
  async function pan(dx: number, dy: number): Promise<void> {
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    const x = box.x + box.width / 2 - dx / 2;
    const y = box.y + box.height / 2 - dy / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 3 });
    await page.mouse.move(x + dx, y + dy, { steps: 3 });
    await page.mouse.up();
  }

  /** Pans right to left until the node is drawn well inside the view. */
  async function panTo(id: string): Promise<{ x: number; y: number }> {
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    for (let i = 0; i < 12; i++) {
      const p = await page.evaluate((n) => window.kolveCanvas.nodeScreen(n), id);
      if (p && p.x > box.x + 200 && p.x < box.x + box.width - 300) {
        const dy = box.y + box.height / 2 - p.y;
        if (Math.abs(dy) < 100) return p;
        await pan(0, dy);
        continue;
      }
      await pan(p ? box.x + box.width / 2 - p.x : -box.width * 0.6, 0);
    }
    throw new Error(`${id} never came into view`);
  }

  it("selects, rubber-bands, links and drags nodes that were scrolled in later", async () => {
    await page.evaluate(() => window.kolveCanvas.openGenerated(1000));
    await page.waitForTimeout(400);
    const all = await page.evaluate(() => window.kolveCanvas.laidOut());
    // The rightmost gate with a leaf beside it; the view starts 2000 units to the left of it, at zoom 1.
    const gate = all.filter((i) => i.kind === "intermediate").reduce((a, b) => (b.x > a.x ? b : a));
    const leaf = all.filter((i) => i.kind === "basic" && i.path.length > 1 && i.path[i.path.length - 2] !== gate.nodeId && Math.abs(i.x - gate.x) < 400)[0];
    expect(leaf, "a leaf near the gate").toBeDefined();
    const start = all.filter((i) => i.x < gate.x - 2000).reduce((a, b) => (b.x > a.x ? b : a));
    await page.evaluate((id) => window.kolveCanvas.stores.ui.getState().requestFocusNode(id), start.nodeId);
    await page.waitForTimeout(800);
    expect(await page.evaluate(() => window.kolveCanvas.drawnCount())).toBeLessThan(all.length / 4);
    expect(await page.evaluate((n) => window.kolveCanvas.nodeScreen(n), gate.nodeId)).toBeNull();

    await panTo(gate.nodeId);
    await page.locator('[data-testid="tree-canvas"]').screenshot({ path: join(OUT, "canvas-scrolled-in.png") });
    await click(gate.nodeId);
    expect(await page.evaluate(() => window.kolveCanvas.stores.doc.getState().docs[window.kolveCanvas.stores.doc.getState().activeId].selectedPath)).toEqual(
      gate.path,
    );

    const before = await children(gate.nodeId);
    await wire(gate.nodeId, leaf.nodeId, "引用");
    expect(await children(gate.nodeId)).toEqual([...before, leaf.nodeId]);

    // A Ctrl rectangle over the whole view selects the nodes drawn there, the scrolled-in gate among them.
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    const g = await at(gate.nodeId);
    await page.keyboard.down("Control");
    await page.mouse.move(g.x - 150, box.y + 8);
    await page.mouse.down();
    await page.mouse.move(g.x + 150, box.y + box.height - 60, { steps: 6 });
    await page.mouse.up();
    await page.keyboard.up("Control");
    const selected = await page.evaluate(() => {
      const s = window.kolveCanvas.stores.doc.getState();
      return s.docs[s.activeId].selectedPaths.map((p) => p.join("/"));
    });
    expect(selected).toContain(gate.path.join("/"));

    // In the free layout, pressing the scrolled-in gate drags its subtree.
    await page.evaluate(() => window.kolveCanvas.stores.doc.getState().setLayoutMode("free"));
    await page.waitForTimeout(400);
    const p = await at(gate.nodeId);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move(p.x + 30, p.y + 40, { steps: 4 });
    await page.mouse.move(p.x + 60, p.y + 80, { steps: 4 });
    await page.mouse.up();
    const moved = await page.evaluate((k) => window.kolveCanvas.project()!.layout![k], gate.path.join("/"));
    expect(moved.y).toBeGreaterThan(gate.y);
  });

  it("mounts the nodes ahead of the view a few per frame, and a gate mounted so selects and links", async () => {
    await page.evaluate(() => window.kolveCanvas.openGenerated(1000));
    await page.waitForTimeout(400);
    const all = await page.evaluate(() => window.kolveCanvas.laidOut());
    const gates = all.filter((i) => i.kind === "intermediate");
    const start = gates[Math.floor(gates.length / 2)];
    await page.evaluate((id) => window.kolveCanvas.stores.ui.getState().requestFocusNode(id), start.nodeId);
    await page.waitForTimeout(800);
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    const [tx, ty, k] = (await page.evaluate(() => window.kolveCanvas.cameraTransform())).match(/-?[\d.]+/g)!.map(Number);
    expect(k).toBe(1);
    // A gate past the right edge, beyond the part mounted with the view itself but within the margin filled ahead of it.
    const screenX = (x: number) => box.x + tx + x;
    const ahead = gates.find(
      (g) =>
        screenX(g.x) > box.x + box.width * 1.1 + 200 && screenX(g.x) < box.x + box.width * 1.5 - 40 && Math.abs(ty + g.y - box.height / 2) < box.height / 3,
    );
    expect(ahead, "a gate in the margin ahead of the view").toBeDefined();
    await expect.poll(() => page.evaluate((n) => window.kolveCanvas.nodeScreen(n), ahead!.nodeId)).not.toBeNull();

    // The pan that brings it into view fills the next margin a few nodes per frame (4 in full detail), never all at once.
    await pan(-(screenX(ahead!.x) - (box.x + box.width / 2)), 0);
    const counts = await page.evaluate(async () => {
      const out: number[] = [];
      for (let i = 0; i < 30; i++) {
        out.push(window.kolveCanvas.drawnCount());
        await new Promise((r) => requestAnimationFrame(r));
      }
      return out;
    });
    for (let i = 1; i < counts.length; i++) expect(counts[i] - counts[i - 1]).toBeLessThanOrEqual(4);
    await click(ahead!.nodeId);
    expect(await page.evaluate(() => window.kolveCanvas.stores.doc.getState().docs[window.kolveCanvas.stores.doc.getState().activeId].selectedPath)).toEqual(
      ahead!.path,
    );
    const view = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    let leaf: (typeof all)[number] | undefined;
    for (const i of all.filter((l) => l.kind === "basic" && l.path.at(-2) !== ahead!.nodeId && Math.abs(l.x - ahead!.x) < 400)) {
      const p = await page.evaluate((n) => window.kolveCanvas.nodeScreen(n), i.nodeId);
      if (p && p.x > view.x + 80 && p.x < view.x + view.width - 80 && p.y > view.y + 80 && p.y < view.y + view.height - 80) {
        leaf = i;
        break;
      }
    }
    expect(leaf, "a leaf in view near the gate").toBeDefined();
    const before = await children(ahead!.nodeId);
    await wire(ahead!.nodeId, leaf!.nodeId, "引用");
    expect(await children(ahead!.nodeId)).toEqual([...before, leaf!.nodeId]);
  });

  it("redraws only the nodes that a selection or an edit changes", async () => {
    await page.evaluate(() => window.kolveCanvas.openGenerated(1000));
    await page.waitForTimeout(400);
    const leaf = await page.evaluate(() => {
      const all = window.kolveCanvas.laidOut();
      const counts = new Map<string, number>();
      for (const i of all) counts.set(i.nodeId, (counts.get(i.nodeId) ?? 0) + 1);
      const one = all.find((i) => i.kind === "basic" && counts.get(i.nodeId) === 1)!;
      window.kolveCanvas.stores.ui.getState().requestFocusNode(one.nodeId);
      return one.nodeId;
    });
    await page.waitForSelector('svg:not([data-moving]) [data-scene][data-detail="full"]');
    await page.waitForTimeout(300);
    /** The node ids whose drawn groups changed while `action` ran. */
    const changed = (action: "select" | "rename") =>
      page.evaluate(
        async ([id, what]) => {
          if (what === "select") {
            window.kolveCanvas.stores.doc.getState().selectPath(null);
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          }
          const canvas = document.querySelector('[data-testid="tree-canvas"] [data-scene]')!;
          const ids = new Set<string>();
          const observer = new MutationObserver((records) => {
            for (const r of records) {
              const el = (r.target.nodeType === 1 ? r.target : r.target.parentElement) as Element | null;
              const g = el?.closest("[data-key]") as HTMLElement | null;
              if (g) ids.add(g.dataset.nodeId!);
            }
          });
          observer.observe(canvas, { subtree: true, childList: true, attributes: true, characterData: true });
          const s = window.kolveCanvas.stores.doc.getState();
          if (what === "select") s.selectPath(window.kolveCanvas.laidOut().find((i) => i.nodeId === id)!.path);
          else s.rename(id, "改过的名称");
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          observer.disconnect();
          return [...ids].sort();
        },
        [leaf, action] as const,
      );
    expect(await changed("select")).toEqual([leaf]);
    expect(await changed("rename")).toEqual([leaf]);
  });

  it("keeps the selection and the keyboard focus when the zoom switches between plain shapes and full detail", async () => {
    await page.evaluate(() => window.kolveCanvas.openGenerated(1000));
    await page.waitForSelector('[data-scene][data-detail="plain"]');
    const box = (await page.locator('[data-testid="tree-canvas"]').boundingBox())!;
    // Fitted, every node is a plain shape: no labels, no shadows.
    expect(await page.locator('[data-testid="tree-canvas"] [data-key] foreignObject, [data-testid="tree-canvas"] [data-key] [filter]').count()).toBe(0);
    const target = await page.evaluate(
      ([x, y]) => {
        const el = document.elementFromPoint(x, y)?.closest("[data-node-id]") as HTMLElement | null;
        if (el) return el.dataset.nodeId!;
        const any = [...document.querySelectorAll('[data-testid="tree-canvas"] [data-node-id]')].find((e) => {
          const r = e.getBoundingClientRect();
          return r.left > x - 300 && r.right < x + 300 && r.top > y - 200 && r.bottom < y + 200;
        }) as HTMLElement | undefined;
        return any?.dataset.nodeId ?? null;
      },
      [box.x + box.width / 2, box.y + box.height / 2],
    );
    expect(target).not.toBeNull();
    await click(target!);
    const selection = () =>
      page.evaluate(() => {
        const s = window.kolveCanvas.stores.doc.getState();
        return s.docs[s.activeId].selectedPath?.join("/") ?? null;
      });
    const chosen = await selection();
    expect(chosen?.endsWith(target!)).toBe(true);
    const marked = (id: string) => page.locator(`[data-node-id="${id}"] [stroke="#C2338B"]`).count();
    expect(await marked(target!)).toBeGreaterThan(0);

    // The name field keeps the keyboard focus while the canvas zooms in and out again.
    const name = page.getByTestId("property-panel").getByLabel("名称");
    await name.focus();
    const p = await at(target!);
    await page.mouse.move(p.x, p.y);
    for (let i = 0; i < 10; i++) await page.mouse.wheel(0, -100);
    await page.waitForSelector('[data-scene][data-detail="full"]');
    expect(await selection()).toBe(chosen);
    expect(await marked(target!)).toBeGreaterThan(0);
    expect(await page.locator(`[data-handle="resize"][data-id="${target}"]`).count()).toBe(1);
    await page.locator('[data-testid="tree-canvas"]').screenshot({ path: join(OUT, "canvas-large-detail.png") });
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("名称");
    for (let i = 0; i < 10; i++) await page.mouse.wheel(0, 100);
    await page.waitForSelector('[data-scene][data-detail="plain"]');
    await page.locator('[data-testid="tree-canvas"]').screenshot({ path: join(OUT, "canvas-large-plain.png") });
    expect(await selection()).toBe(chosen);
    expect(await marked(target!)).toBeGreaterThan(0);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("名称");
  });
});

describe("dragging", () => {
  it("moves a subtree in the free layout as one step, and a click on a placed node records none", async () => {
    await page.evaluate(() => {
      window.kolveCanvas.openSample("dynamic-merged");
      window.kolveCanvas.stores.doc.getState().setLayoutMode("free");
    });
    await page.waitForTimeout(600);
    const before = await page.evaluate(() => window.kolveCanvas.project()!.layout!["T/M4"]);
    const p = await at("M4");
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move(p.x + 40, p.y + 60, { steps: 4 });
    await page.mouse.move(p.x + 80, p.y + 120, { steps: 4 });
    await page.mouse.up();
    const after = await page.evaluate(() => window.kolveCanvas.project()!.layout!);
    expect(after["T/M4"].y).toBeGreaterThan(before.y);
    // The subtree moved along.
    expect(after["T/M4/X7"].y - after["T/M4"].y).toBe(
      await page.evaluate(() => {
        const s = window.kolveCanvas.stores.doc.getState();
        const past = s.docs[s.activeId].past;
        const l = past[past.length - 1].layout!;
        return l["T/M4/X7"].y - l["T/M4"].y;
      }),
    );
    expect(await depth()).toEqual({ past: 1, future: 0 });
    const q = await at("M4");
    await page.mouse.click(q.x, q.y);
    expect(await depth()).toEqual({ past: 1, future: 0 });
  });

  it("drags a break block to a new place in one step", async () => {
    await page.evaluate(() => window.kolveCanvas.openSample("shapes-merged"));
    await page.waitForTimeout(600);
    const before = await page.evaluate(() => window.kolveCanvas.project()!.breaks!.M2);
    const h = await page.evaluate(() => window.kolveCanvas.elementCentre('[data-block="M2"] polygon'));
    await page.mouse.move(h!.x, h!.y);
    await page.mouse.down();
    await page.mouse.move(h!.x + 60, h!.y + 90, { steps: 5 });
    await page.mouse.up();
    const after = await page.evaluate(() => window.kolveCanvas.project()!.breaks!.M2);
    expect(after.y).toBeGreaterThan(before.y);
    expect(after.n).toBe(before.n);
    expect(await depth()).toEqual({ past: 1, future: 0 });
  });
});

describe("property panel", () => {
  it("edits one node, then several at once, and undoes every edit", async () => {
    await fresh();
    await addThroughMenu("T", "基本事件");
    await addThroughMenu("T", "基本事件");
    await addThroughMenu("T", "未展开事件");
    const base = await depth();
    await click("X1");
    const panel = page.getByTestId("property-panel");
    await panel.getByLabel("名称").fill("主泵失效");
    await panel.getByLabel("失效数据值").fill("0.01");
    await expect.poll(() => page.evaluate(() => window.kolveCanvas.project()?.tree.nodes.X1.prob)).toBe(0.01);
    expect(await panel.getByTestId("effective-prob").textContent()).not.toBe("—");
    await panel.getByTestId("prob-mode-rate").click();
    expect(await panel.getByTestId("effective-prob").textContent()).toBe("—");
    expect(await panel.textContent()).toContain("需先设任务时间 T");
    await panel.getByTestId("prob-mode-fixed").click();

    // The id editor: X1 → X2 is taken and offers the swap.
    const idField = panel.getByLabel("编号数字");
    await idField.fill("2");
    await idField.press("Enter");
    const conflict = page.getByRole("alert", { name: "编号冲突" });
    await expect.poll(() => conflict.count()).toBe(1);
    await conflict.getByRole("button", { name: "交换编号" }).click();
    expect(await page.evaluate(() => window.kolveCanvas.project()?.tree.nodes.X2.label)).toBe("主泵失效");

    // Several: X1, X2 and D1.
    await click("X1");
    await click("X2", ["Control"]);
    await click("D1", ["Control"]);
    expect(await panel.textContent()).toContain("已选 3 个节点");
    await panel.getByLabel("批量失效数据值").fill("0.002");
    const probs = await page.evaluate(() => {
      const n = window.kolveCanvas.project()!.tree.nodes;
      return [n.X1.prob, n.X2.prob, n.D1.prob];
    });
    expect(probs).toEqual([0.002, 0.002, 0.002]);
    await panel.getByTestId("batch-kind-undeveloped").click();
    const kinds = await page.evaluate(() => Object.values(window.kolveCanvas.project()!.tree.nodes).map((n) => n.kind));
    expect(kinds.filter((k) => k === "undeveloped").length).toBe(3);

    expect((await depth()).past).toBeGreaterThan(base.past);
    await page.evaluate(() => window.kolveCanvas.undoAll());
    expect(Object.keys((await page.evaluate(() => window.kolveCanvas.project()))!.tree.nodes)).toEqual(["T"]);
  });
});

describe("templates on the canvas", () => {
  it("draws every template and leaves a screenshot of each", async () => {
    const ids = await page.evaluate(() => window.kolveCanvas.templateIds());
    expect(ids.length).toBeGreaterThan(0);
    for (const id of ids) {
      await page.evaluate((t) => window.kolveCanvas.openTemplate(t), id);
      await page.waitForTimeout(900);
      const drawn = await page.locator('[data-testid="tree-canvas"] [data-node-id]').count();
      const nodes = await page.evaluate(() => Object.keys(window.kolveCanvas.project()!.tree.nodes).length);
      expect(drawn, id).toBeGreaterThanOrEqual(nodes - 1);
      await page.locator('[data-testid="tree-canvas"]').screenshot({ path: join(OUT, `canvas-${id}.png`) });
    }
  });

  it.each([
    { name: "dynamic-merged", options: { probs: true, select: ["T", "M3", "X6"] } },
    { name: "shapes-merged", options: { select: ["T", "M1", "M2"] } },
    { name: "double-in-circle", options: { nameInCircle: true, probs: true } },
  ])("draws the sample $name with its marks", async ({ name, options }) => {
    expect(await page.evaluate(([n, o]) => window.kolveCanvas.openSample(n, o), [name, options] as const)).toBe(true);
    await page.waitForTimeout(900);
    await page.locator('[data-testid="tree-canvas"]').screenshot({ path: join(OUT, `canvas-sample-${name}.png`) });
    await page.evaluate(() => {
      window.kolveCanvas.stores.ui.getState().setShowNodeProbs(false);
      window.kolveCanvas.stores.ui.getState().setNameInCircle(false);
    });
  });
});
