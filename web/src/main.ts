import './app.css';
import { mount } from 'svelte';
import RootView from './components/RootView.svelte';

const target = document.getElementById('app');
if (!target) throw new Error('index.html に #app 要素がありません');
mount(RootView, { target });
