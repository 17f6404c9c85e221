// What the native read_file rejects with for a file it cannot read.
export function readRefusal(code: string, cause: string, path: string): { code: string; message: string; details: { cause: string } } {
  return { code, message: cause + "，未能读取 " + path, details: { cause } };
}
