// How to obtain an API key, per chat service: four steps each. The texts are
// the program's own; descriptions hold HTML with bold parts only.

export type GuideIcon = "globe" | "key" | "plus" | "copy";

interface GuideStep {
  icon: GuideIcon;
  title: string;
  /** Trusted, constant HTML (bold parts only). */
  description: string;
  link?: { label: string; url: string };
}

interface KeyGuide {
  brand: string;
  steps: readonly GuideStep[];
}

export const keyGuides: Readonly<Record<string, KeyGuide>> = {
  deepseek: {
    brand: "DeepSeek",
    steps: [
      {
        icon: "globe",
        title: "打开 DeepSeek 开放平台",
        description: "用<b>手机号或邮箱</b>注册并登录 DeepSeek 开放平台。新用户通常会获赠<b>免费额度</b>。",
        link: { label: "打开 DeepSeek 官网", url: "https://platform.deepseek.com/api_keys" },
      },
      { icon: "key", title: "进入 API keys 页面", description: "在左侧菜单里点<b>「API keys」</b>。" },
      { icon: "plus", title: "创建一个新的 API Key", description: "点<b>「创建 API key」</b>，名称随意，例如 <b>Kolve</b>。" },
      {
        icon: "copy",
        title: "复制，粘回 Kolve",
        description: "复制生成的密钥，粘贴到上方的 <b>API Key</b> 输入框。密钥<b>只显示一次</b>，请立即复制。",
      },
    ],
  },
  qwen: {
    brand: "通义千问",
    steps: [
      {
        icon: "globe",
        title: "打开阿里云百炼平台",
        description: "用<b>阿里云账号</b>登录百炼控制台，通义千问的密钥在这里发放。",
        link: { label: "打开阿里云百炼", url: "https://bailian.console.aliyun.com/" },
      },
      { icon: "key", title: "进入 API-KEY 管理", description: "点右上角头像菜单或左侧栏里的<b>「API-KEY」</b>。" },
      { icon: "plus", title: "创建一个新的 API Key", description: "点<b>「创建我的 API-KEY」</b>。" },
      { icon: "copy", title: "复制，粘回 Kolve", description: "复制密钥，粘贴到上方的 <b>API Key</b> 输入框。" },
    ],
  },
  siliconflow: {
    brand: "硅基流动",
    steps: [
      {
        icon: "globe",
        title: "打开硅基流动控制台",
        description: "用<b>手机号</b>注册并登录。新用户通常会获赠<b>体验金</b>。",
        link: { label: "打开硅基流动", url: "https://cloud.siliconflow.cn/account/ak" },
      },
      { icon: "key", title: "进入 API 密钥页面", description: "在左侧栏<b>「账户管理」</b>下点<b>「API 密钥」</b>。" },
      { icon: "plus", title: "新建一个密钥", description: "点<b>「新建 API 密钥」</b>，描述随意，例如 <b>Kolve</b>。" },
      {
        icon: "copy",
        title: "复制，粘回 Kolve",
        description: "复制密钥，粘贴到上方的 <b>API Key</b> 输入框。账户<b>余额为 0</b> 时所有模型都会调用失败。",
      },
    ],
  },
  openai: {
    brand: "OpenAI",
    steps: [
      {
        icon: "globe",
        title: "打开 OpenAI 平台",
        description: "在 OpenAI 平台网站注册并登录；在部分网络环境下可能需要<b>代理</b>才能访问。",
        link: { label: "打开 OpenAI 平台", url: "https://platform.openai.com/api-keys" },
      },
      { icon: "key", title: "进入 API keys 页面", description: "打开<b>「API keys」</b>页面。" },
      { icon: "plus", title: "创建新的 Secret Key", description: "点<b>「Create new secret key」</b>，起一个名字。" },
      {
        icon: "copy",
        title: "复制，粘回 Kolve",
        description: "复制密钥，粘贴到上方的 <b>API Key</b> 输入框。密钥<b>只显示一次</b>；使用前须先<b>绑定付款方式</b>。",
      },
    ],
  },
};

export function keyGuideOf(provider: string): KeyGuide | null {
  return Object.prototype.hasOwnProperty.call(keyGuides, provider) ? keyGuides[provider] : null;
}
