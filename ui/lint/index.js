// The lint tools that need TypeScript's compiler API. The program itself is
// checked by TypeScript 7, whose package has no such API; typescript-eslint
// and the import rules read sources through TypeScript 6, installed in this
// package's own node_modules (the `overrides` entry of ../package.json keeps
// every TypeScript below this package at 6), so the two never meet.
// ../eslint.config.js takes its plugins from this module.
export { default as js } from "@eslint/js";
export { default as tseslint } from "typescript-eslint";
export { createNodeResolver, importX } from "eslint-plugin-import-x";
export { default as reactHooks } from "eslint-plugin-react-hooks";
