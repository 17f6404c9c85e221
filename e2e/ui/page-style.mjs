// A style sheet added to the program's page by a bench (KOLVE_CSS), to try a
// change of style against the same build. `page` runs a function in the page.
export async function addPageStyle(page, css) {
  if (!css) return;
  await page((css) => {
    const sheet = document.createElement("style");
    sheet.textContent = css;
    document.head.append(sheet);
    return true;
  }, css);
}
