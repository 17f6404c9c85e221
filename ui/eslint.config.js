// Lint rules of the web UI: `npm run lint` (scripts/test.d/10-lint in CI).
// The plugins come from ./lint (see lint/index.js for why they live there).
import fs from "node:fs";
import path from "node:path";
import { createNodeResolver, importX, js, reactHooks, tseslint } from "kolve-ui-lint";

const sourceExtensions = [".ts", ".tsx", ".mts", ".js", ".mjs"];

// ---- Import boundaries -------------------------------------------------------
// document/ holds the model and the document store, drawing/ draws a tree:
// neither reaches into the editor, the shell or a store, so workers and views
// can take them without the application around them.
const editorOrShell = {
  regex: "(^|/)(editor|shell)(/|$)",
  message: "document/, drawing/ and the export's writers do not import from editor/ or shell/: move the shared part into document/ or drawing/.",
};
const storeModule = {
  regex:
    "(^|/)(documentStore|documentCompute|documentEdits|documentHistory|documentTabs|openFilesListener|openingFiles|chatLink|uiStore|chatStore|proposeStore|aiConfig|updateStore)$",
  message: "document/, drawing/ and the export's writers do not import a store: take the state as an argument instead.",
};
const zustand = { name: "zustand", message: "Only the stores create zustand stores." };
// The model layer (document/ but its store and its I/O, drawing/ but its React
// view) is plain data and functions: no React and no platform either.
const reactOrPlatform = [
  { regex: "^react(-dom)?(/|$)", message: "The model layer and the export's writers do not use React." },
  // platform/commandError is excepted: plain functions that read the shape of a
  // rejection, with no imports of their own.
  { regex: "(^|/)platform(/(?!commandError$)|$)", message: "The model layer and the export's writers do not talk to the platform: their callers do." },
];

// Files that may cross the boundary, each with its reason.
const boundaryExceptions = {
  // The document store itself: its slices and listeners hold the stores' state.
  "document/documentStore.ts": "the document store",
  "document/documentCompute.ts": "a slice of the document store",
  "document/documentEdits.ts": "a slice of the document store",
  "document/documentHistory.ts": "a slice of the document store",
  "document/documentTabs.ts": "a slice of the document store",
  "document/openFilesListener.ts": "the document store's listener for files handed over",
  // Two small stores that live beside the document store.
  "document/openingFiles.ts": "the store of files being opened",
  "document/chatLink.ts": "the seam to the assistant, with its small store of running exchanges",
  // Tests of the store drive the stores it talks to.
  "document/documentStore.test.ts": "a test of the document store",
  "document/documentCompute.test.ts": "a test of a slice of the document store",
  "document/documentEdits.test.ts": "a test of a slice of the document store",
  "document/openFilesListener.test.ts": "a test of the document store's listener",
  "document/testing/storeHarness.ts": "the tests' harness of the document and UI stores",
  // The thumbnail maker installs itself in the file writer and reads the
  // user's circle-name setting from the UI store when it draws.
  "drawing/thumbnails.ts": "installs the thumbnail maker with the UI store's setting",
};
const modelExceptions = {
  ...boundaryExceptions,
  "document/analysisClient.ts": "runs analyses through the platform",
  "document/projectFile.ts": "reads and writes project files through the platform",
  "drawing/nodeSymbols.ts": "the node symbols as React components for the canvas and the pickers",
};

// The export's writers (report/, figures/, workbook/, galileo/, workers/ and
// the helpers at export/'s root) are what the two workers bundle: they take
// the project and the result as arguments and reach neither the export dialog
// nor the result views, the editor, the shell, a store, React or the platform.
const exportWriters = ["export/*.ts", "export/report/**", "export/figures/**", "export/workbook/**", "export/galileo/**", "export/workers/**"];
const exportDialog = { regex: "(^|/)dialog(/|$)", message: "The export's writers do not import the export dialog: its code calls them." };
const resultViews = {
  regex: "(^|/)results/(views|tables|derivations|charts|warm-up)(/|$)",
  message: "The export's writers read a result through results/' plain helpers, not its views.",
};

// ---- Exports no other module imports -----------------------------------------
// An export is there to be imported: one that no module imports (its tests
// count, a unit tested on its own is exported for them) loses `export`, or
// goes. The files below are loaded by a tool, not imported.
const entryPoints = ["main.tsx", "vite.config.ts", "eslint.config.js", "lint/index.js", "browser-tests/*.config.mts", "**/*.bench.ts", "**/*.bench.tsx"];
// The sources: every file and folder here that holds one, but the build output and the installed packages.
const isSource = (name) => sourceExtensions.includes(path.extname(name));
const sources = fs
  .readdirSync(import.meta.dirname, { withFileTypes: true })
  .filter((e) => !e.name.startsWith(".") && !["dist", "node_modules"].includes(e.name))
  .filter((e) => (e.isDirectory() ? fs.readdirSync(path.join(e.parentPath, e.name), { recursive: true }).some(isSource) : isSource(e.name)))
  .map((e) => e.name);

// ---- Rules turned off, each with its reason ------------------------------------
const off = {
  // Flags the first value of a variable that every branch or `try` then sets
  // (`let saved = false; try { saved = await … }`), a form used on purpose.
  "no-useless-assignment": "off",
};

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**", "lint/node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2023, sourceType: "module" },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    plugins: { "import-x": importX, "react-hooks": reactHooks },
    settings: {
      "import-x/extensions": sourceExtensions,
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx", ".mts"] },
      "import-x/resolver-next": [
        createNodeResolver({ extensions: sourceExtensions, extensionAlias: { ".mjs": [".mts", ".mjs"], ".js": [".ts", ".tsx", ".js"] } }),
      ],
    },
    rules: {
      ...off,
      // A leading underscore marks a name left unused on purpose.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_" },
      ],
      // Chinese captions and headings are set with the ideographic space.
      "no-irregular-whitespace": ["error", { skipStrings: true, skipTemplates: true, skipJSXText: true, skipComments: true, skipRegExps: true }],
      "react-hooks/rules-of-hooks": "error",
      // A list that leaves something out on purpose says why on the line above,
      // in the directive that allows it. The sliced-job hooks take a list too.
      "react-hooks/exhaustive-deps": ["error", { additionalHooks: "^(useSlicedJob|useSlicedTask)$" }],
      // Type-only imports count too: a circle of types is a circle of files.
      "import-x/no-cycle": ["error", { ignoreExternal: true, includeTypes: true }],
      "import-x/no-unused-modules": ["error", { unusedExports: true, src: sources, ignoreExports: entryPoints }],
    },
  },
  {
    files: ["document/**", "drawing/**"],
    ignores: Object.keys(boundaryExceptions),
    rules: { "no-restricted-imports": ["error", { paths: [zustand], patterns: [editorOrShell, storeModule] }] },
  },
  {
    files: ["document/**", "drawing/**"],
    ignores: [...Object.keys(modelExceptions), "**/*.test.ts", "**/*.test.tsx", "document/testing/**"],
    rules: { "no-restricted-imports": ["error", { paths: [zustand], patterns: [editorOrShell, storeModule, ...reactOrPlatform] }] },
  },
  {
    files: exportWriters,
    ignores: ["**/*.test.ts", "**/*.test.tsx"],
    rules: {
      "no-restricted-imports": ["error", { paths: [zustand], patterns: [editorOrShell, storeModule, exportDialog, resultViews, ...reactOrPlatform] }],
    },
  },
  {
    // Not yet swept: the canvas's hook lists are settled with the rework under way in editor/.
    files: ["editor/**"],
    rules: { "react-hooks/exhaustive-deps": ["warn", { additionalHooks: "^(useSlicedJob|useSlicedTask)$" }] },
  },
  {
    // The React profiling hook is a plain browser script.
    files: ["bench/renderProfileHook.js"],
    languageOptions: { globals: { window: "readonly", performance: "readonly", MessagePort: "readonly", Element: "readonly", HTMLElement: "readonly" } },
  },
);
